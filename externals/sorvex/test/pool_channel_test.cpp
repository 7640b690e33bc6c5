// The unbounded MPMC channel of the hasher pool.
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hasher/adaptive/channel.h"

namespace sorvex::hasher {
namespace {

using namespace std::chrono_literals;

TEST(Channel, FifoAndTimeout) {
  // Send returns an empty optional when the value is queued and hands the value back when it can't
  // be, so a false has_value() means success.
  auto [tx, rx] = Channel<int>::Create();
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(tx.Send(i).has_value());
  int v = -1;
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(rx.RecvTimeout(1ms, v), RecvStatus::kOk);
    EXPECT_EQ(v, i);
  }
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(rx.RecvTimeout(20ms, v), RecvStatus::kTimeout);
  // One millisecond of slack below the requested 20 keeps clock granularity from failing the
  // check, while still catching a receiver that returns without waiting.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 19ms);
  EXPECT_FALSE(rx.TryRecv(v));
}

TEST(Channel, BatchesKeepTheOrderAndTakeOnlyWhatIsQueued) {
  auto [tx, rx] = Channel<int>::Create();
  std::vector<int> batch{1, 2, 3};
  tx.Send(0);
  EXPECT_TRUE(tx.SendAll(batch));
  EXPECT_TRUE(batch.empty());
  tx.Send(4);
  std::vector<int> got;
  // TryRecvUpTo appends to its output. Of the five queued values the first call takes 0 and 1, the
  // second asks for ten but gets the remaining three, and the third finds nothing and leaves got
  // unchanged.
  EXPECT_EQ(rx.TryRecvUpTo(2, got), 2u);
  EXPECT_EQ(rx.TryRecvUpTo(10, got), 3u);
  EXPECT_EQ(rx.TryRecvUpTo(10, got), 0u);
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4}));
  rx.Reset();
  batch = {5, 6};
  EXPECT_FALSE(tx.SendAll(batch)) << "no receiver left";
  EXPECT_EQ(batch, (std::vector<int>{5, 6})) << "the values stay with the caller";
}

TEST(Channel, DisconnectedOnlyWhenNoSenderAndEmpty) {
  auto [tx, rx] = Channel<int>::Create();
  Sender<int> tx2 = tx;
  tx.Send(1);
  tx.Reset();
  int v = 0;
  EXPECT_EQ(rx.RecvTimeout(1ms, v), RecvStatus::kOk);
  EXPECT_EQ(rx.RecvTimeout(1ms, v), RecvStatus::kTimeout) << "a copy of the sender is still alive";
  tx2.Send(2);
  tx2.Reset();
  EXPECT_EQ(rx.RecvTimeout(1ms, v), RecvStatus::kOk) << "queued values outlive the senders";
  EXPECT_EQ(v, 2);
  EXPECT_EQ(rx.RecvTimeout(1s, v), RecvStatus::kDisconnected);
}

TEST(Channel, DisconnectionWakesAWaitingReceiver) {
  auto [tx, rx] = Channel<int>::Create();
  // The sender is moved, not copied, so the thread owns the last one and its Reset disconnects the
  // channel. The lambda is mutable because Reset changes the captured sender.
  std::thread dropper([tx = std::move(tx)]() mutable {
    std::this_thread::sleep_for(20ms);
    tx.Reset();
  });
  int v = 0;
  auto start = std::chrono::steady_clock::now();
  // The sender goes after about 20ms. A receiver that noticed this only when its own timeout ran
  // out would return after 10s and break the 5s bound below.
  EXPECT_EQ(rx.RecvTimeout(10s, v), RecvStatus::kDisconnected);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  dropper.join();
}

TEST(Channel, SendFailsWithoutReceiverAndReturnsTheValue) {
  auto [tx, rx] = Channel<std::unique_ptr<int>>::Create();
  rx.Reset();
  auto back = tx.Send(std::make_unique<int>(7));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(**back, 7);
}

TEST(Channel, EveryValueIsTakenExactlyOnceByManyReceivers) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 20000;
  constexpr int kConsumers = 4;
  auto [tx, rx] = Channel<int>::Create();
  std::vector<std::vector<int>> seen(kConsumers);
  std::vector<std::thread> threads;
  for (int c = 0; c < kConsumers; ++c) {
    threads.emplace_back([&seen, c, rx = rx]() mutable {
      int v;
      for (;;) {
        RecvStatus s = rx.RecvTimeout(50ms, v);
        if (s == RecvStatus::kDisconnected) return;
        // Each consumer writes only to its own vector, so no lock is needed. A timeout just loops
        // again, and only disconnection ends the thread.
        if (s == RecvStatus::kOk) seen[c].push_back(v);
      }
    });
  }
  rx.Reset();
  for (int p = 0; p < kProducers; ++p) {
    threads.emplace_back([p, tx = tx]() mutable {
      for (int i = 0; i < kPerProducer; ++i) tx.Send(p * kPerProducer + i);
    });
  }
  // The test's own sender must go before the joins: while it lives the consumers see timeouts
  // instead of disconnection, and join would never return.
  tx.Reset();
  for (auto& t : threads) t.join();
  std::vector<int> all;
  for (auto& s : seen) all.insert(all.end(), s.begin(), s.end());
  ASSERT_EQ(all.size(), static_cast<size_t>(kProducers * kPerProducer));
  std::set<int> unique(all.begin(), all.end());
  // Producer p sends p * 20000 to p * 20000 + 19999, so all 80000 values differ. The total count
  // and the set size together rule out both lost and repeated values.
  EXPECT_EQ(unique.size(), all.size());
}

}  // namespace
}  // namespace sorvex::hasher
