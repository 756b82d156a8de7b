/*
 * Feeds raw request text to the queue and drains it through callbacks, checking what is kept, in
 * which order it comes out and when draining stops. Text that cannot be read is queued too, so the
 * handler receives its error in turn.
 */
#include "pos/caller/TilloraRequestQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(TilloraRequestQueueTest, RequestsAreReadOnceAndWaitWhileTheTillIsBusy) {
  CTilloraRequestQueue queue;
  // Done by the window at once, never kept.
  EXPECT_TRUE(queue.Arrive("<pay command=\"activate_app\"/>").Is("activate_app"));
  EXPECT_TRUE(queue.Empty());

  const CTilloraQueuedRequest payment = queue.Arrive("<pay sheet_no=\"S1\"><p price=\"2\"/></pay>");
  EXPECT_EQ(payment.Read, ETilloraRequestRead::Read);
  EXPECT_EQ(payment.Request.sheetNo, "S1");
  queue.Arrive("");
  queue.Arrive("<pay");
  queue.Keep("<pay sheet_no=\"S2\"/>");
  EXPECT_FALSE(queue.ShutdownRequested());

  std::vector<CTilloraQueuedRequest> handled;
  bool busy = true;
  const auto handle = [&](const CTilloraQueuedRequest& request) {
    handled.push_back(request);
    // After the first request the size is 1 and busy stays false; after the second it turns true.
    // Drain must therefore ask again between requests, or all four would be handled in one call.
    busy = handled.size() == 2;  // the second request opens a dialog
  };
  queue.Drain([&] { return busy; }, handle);
  EXPECT_TRUE(handled.empty());
  busy = false;
  queue.Drain([&] { return busy; }, handle);
  ASSERT_EQ(handled.size(), 2u);
  EXPECT_EQ(handled[0].Request.products.size(), 1u);
  EXPECT_EQ(handled[1].Read, ETilloraRequestRead::NotXml);
  EXPECT_EQ(handled[1].Error, "Null pointer assigned.");
  busy = false;
  // The remaining two come out in arrival order: the cut-off "<pay" first, then S2, which Keep
  // added without Arrive.
  queue.Drain([&] { return busy; }, handle);
  ASSERT_EQ(handled.size(), 4u);
  EXPECT_EQ(handled[2].Read, ETilloraRequestRead::NotXml);
  EXPECT_FALSE(handled[2].Error.empty());
  EXPECT_EQ(handled[3].Request.sheetNo, "S2");
  EXPECT_TRUE(queue.Empty());
}

TEST(TilloraRequestQueueTest, AShutdownIsMarkedAndKeptBehindTheRequestsBeforeIt) {
  CTilloraRequestQueue queue;
  queue.Arrive("<pay sheet_no=\"S1\"/>");
  EXPECT_FALSE(queue.Arrive("<pay command=\"shutdown_app\"/>").Is("activate_app"));
  EXPECT_TRUE(queue.ShutdownRequested());
  std::vector<std::string> commands;
  queue.Drain(
      [] { return false; },
      [&](const CTilloraQueuedRequest& request) { commands.push_back(request.Request.command); });
  // The S1 request names no command, so its entry is empty and shows that it came out before the
  // shutdown.
  EXPECT_EQ(commands, (std::vector<std::string>{"", "shutdown_app"}));
}
