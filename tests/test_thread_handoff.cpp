// Work handed to the user-interface thread from another thread: it runs there, in the order
// it was posted, and work still queued when its receiver goes is dropped with its captures.
#include "platform/ThreadHandoff.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int Posts = 100;

// The work reads what the other thread wrote just before posting it, while that thread is
// still running: only the handoff orders the two, and ThreadSanitizer must see that it does.
TEST(ThreadHandoff, WorkFromAnotherThreadRunsHereInOrder)
{
    QObject Owner;
    auto* Handoff = new THandoff(&Owner);
    std::vector<int> Written(Posts, -1);
    std::vector<int> Seen;
    bool AllHere = true;
    std::thread Poster([&] {
        for (int Each = 0; Each < Posts; ++Each) {
            Written[std::size_t(Each)] = 7 * Each;
            Handoff->Post([&, Each] {
                Seen.push_back(Written[std::size_t(Each)]);
                AllHere = AllHere && QThread::currentThread() == QCoreApplication::instance()->thread();
            });
        }
    });
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Seen.size() < std::size_t(Posts) && std::chrono::steady_clock::now() < Deadline)
        QCoreApplication::processEvents();
    Poster.join();
    ASSERT_EQ(Seen.size(), std::size_t(Posts));
    for (int Each = 0; Each < Posts; ++Each)
        EXPECT_EQ(Seen[std::size_t(Each)], 7 * Each);
    EXPECT_TRUE(AllHere);
}

TEST(ThreadHandoff, WorkQueuedForAReceiverThatGoesIsDropped)
{
    auto Owner = std::make_unique<QObject>();
    auto* Handoff = new THandoff(Owner.get());
    auto Capture = std::make_shared<int>(0);
    bool Ran = false;
    std::thread([&, Copy = Capture] { Handoff->Post([&Ran, Copy] { Ran = true; }); }).join();
    EXPECT_EQ(Capture.use_count(), 2) << "the queued work holds its capture";
    Owner.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Ran);
    EXPECT_EQ(Capture.use_count(), 1) << "the dropped work let go of its capture";
}

} // namespace
