// The program's exception classes. Failures are reported by throwing one of these;
// the message is UTF-8 text meant for the user.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& Message) : std::runtime_error(Message) {}
    std::string Message() const { return what(); }
};

class EHeapException : public Exception {
public:
    using Exception::Exception;
};

class EOutOfMemory : public EHeapException {
public:
    using EHeapException::EHeapException;
};

// Raised when a system resource, such as a timer event, cannot be had.
class EOutOfResources : public EOutOfMemory {
public:
    using EOutOfMemory::EOutOfMemory;
};
