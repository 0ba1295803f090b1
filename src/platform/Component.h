// Base of the non-visual components placed on a form. A component is owned by the
// object given at its construction and destroyed with it (QObject parenthood).
#pragma once

#include "platform/Types.h"

class TComponent : public QObject {
public:
    explicit TComponent(QObject* AOwner) : QObject(AOwner) {}
    QObject* Owner() const { return parent(); }
};
