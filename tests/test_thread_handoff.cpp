// Work handed to the user-interface thread from another thread: it runs there, in the order
// it was posted, also inside a modal loop that earlier work opened, and work still queued
// when its receiver goes is dropped with its captures.
#include "platform/ThreadHandoff.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int Posts = 100;
constexpr int LoopLimitMs = 10000;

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

// Work that opens a modal loop (an error box, the result dialog) does not hold back the work
// queued behind it, posted at once with it: that runs inside the loop, in its turn.
TEST(ThreadHandoff, WorkQueuedBehindAModalLoopRunsInsideIt)
{
    QObject Owner;
    auto* Handoff = new THandoff(&Owner);
    std::vector<int> Ran;
    std::vector<int> RanInsideTheLoop;
    QEventLoop* Inner = nullptr;
    std::thread([&] {
        Handoff->Post([&] {
            Ran.push_back(1);
            QEventLoop Loop;
            Inner = &Loop;
            QTimer::singleShot(LoopLimitMs, &Loop, &QEventLoop::quit);
            Loop.exec();
            Inner = nullptr;
            RanInsideTheLoop = Ran;
        });
        Handoff->Post([&] { Ran.push_back(2); });
        Handoff->Post([&] {
            Ran.push_back(3);
            if (Inner != nullptr)
                Inner->quit();
        });
    }).join();
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * LoopLimitMs);
    while (RanInsideTheLoop.empty() && std::chrono::steady_clock::now() < Deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(RanInsideTheLoop, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Handoff->Delivered(), 3);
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
