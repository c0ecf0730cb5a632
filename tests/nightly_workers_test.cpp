#include "app/nightly_workers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// What a conference prints in these tests: more than one read of the pipe
// takes, so that reports arrive cut anywhere.
std::string PrintedBy(int n) {
  return "Conference " + std::to_string(n) + "\n" + std::string(40000, static_cast<char>('a' + n)) + "\n";
}

}  // namespace

TEST(NightlyWorkersTest, EachConferenceIsPrintedOnceTheOnesBeforeItAre) {
  std::string console;
  ConferencesInOrder inOrder(4, [&](const std::string& printed) { console += printed; });
  EXPECT_EQ(inOrder.Next(), 1);
  inOrder.Take(3, {"three ", false, 2});
  EXPECT_EQ(console, "");  // 1 and 2 are not done yet
  inOrder.Take(1, {"one ", false, 1});
  EXPECT_EQ(console, "one ");
  EXPECT_EQ(inOrder.Next(), 2);
  inOrder.Take(0, {"none ", true, 1});  // no such conference
  inOrder.Take(5, {"none ", true, 1});
  console += "two ";  // the run does 2 itself, printing as it goes
  inOrder.DoneHere(false);
  EXPECT_EQ(console, "one two three ");
  EXPECT_EQ(inOrder.Next(), 4);
  EXPECT_FALSE(inOrder.AnyFailed());
  inOrder.Take(4, {"four", true, 1});
  EXPECT_EQ(console, "one two three four");
  EXPECT_EQ(inOrder.Next(), 0);
  EXPECT_TRUE(inOrder.AnyFailed());
  EXPECT_EQ(inOrder.DoneBy(), (std::vector<int>{1, 0, 2, 1}));
}

TEST(NightlyWorkersTest, GroupsAreSharedOutInTurnEachShareInOrder) {
  const std::vector<std::vector<int>> groups = {{1, 5}, {2}, {3, 4}, {6}};
  const struct {
    int workers;
    std::vector<std::vector<int>> shares;
  } cases[] = {
      {1, {{1, 2, 3, 4, 5, 6}}},
      {2, {{1, 3, 4, 5}, {2, 6}}},
      {3, {{1, 5, 6}, {2}, {3, 4}}},
      {4, {{1, 5}, {2}, {3, 4}, {6}}},
  };
  for (const auto& c : cases) EXPECT_EQ(SharedOut(groups, c.workers), c.shares) << c.workers << " workers";
}

// Every conference a worker does reaches the run whole and in order, marked with
// that worker; one whose worker dies before reporting it is left to the run.
TEST(NightlyWorkersTest, WorkersReportWhatTheyDidAndLeaveWhatTheyDidNot) {
  std::string console;
  ConferencesInOrder inOrder(5, [&](const std::string& printed) { console += printed; });
  {
    NightlyWorkers workers;
    workers.Start({{1, 3}, {2, 4, 5}}, [](int n, std::string& printed) {
      if (n == 4) _exit(0);  // this worker dies here: 4 and 5 stay undone
      printed = PrintedBy(n);
      return n == 3;
    });
    while (workers.Collect(inOrder)) {
    }
  }
  EXPECT_EQ(console, PrintedBy(1) + PrintedBy(2) + PrintedBy(3));
  EXPECT_EQ(inOrder.DoneBy(), (std::vector<int>{1, 2, 1}));
  EXPECT_TRUE(inOrder.AnyFailed());
  EXPECT_EQ(inOrder.Next(), 4);
}

// With no worker to wait for, collecting ends at once rather than waiting for ever.
TEST(NightlyWorkersTest, WithoutWorkersCollectingEndsAtOnce) {
  ConferencesInOrder inOrder(2, [](const std::string&) {});
  NightlyWorkers workers;
  workers.Start({}, [](int, std::string&) { return false; });
  EXPECT_FALSE(workers.Collect(inOrder));
  EXPECT_EQ(inOrder.Next(), 1);
}
