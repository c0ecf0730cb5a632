#pragma once
// A conference in a temporary directory, with the clock fixed, for the tests
// of the entry store, expiry, NEWS builder and daily run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/configuration.h"
#include "app/entry_store.h"
#include "app/news_state.h"
#include "door/system/clock.h"
#include "test_support.h"

class NewsConference : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetApplication();
    TestClockSet({2025, 3, 15, 10, 0, 0});
    news.settings.conferences.resize(1);
    news.settings.Conference(1) = {"General", dir / "GENERAL", dir / "NEWS", dir / "NEWSG", ""};
    news.currentConference = 1;
  }
  void TearDown() override { ResetApplication(); }

  // Returns the path of a file of the conference's directory.
  std::string At(const std::string& name) const { return dir / name; }

  // Writes entry n: the plain copy holds stamp and "text" + " line" per line;
  // the graphics copy the same lines marked "G:". graphics false leaves the graphics copy out.
  void WriteEntry(int n, const std::string& stamp, const std::string& text, bool graphics = true) {
    WriteBytes(PlainName(n), stamp + "\r\n" + text + " one\r\n" + text + " two\r\n");
    if (graphics) WriteBytes(GraphicsName(n), stamp + "\r\nG:" + text + " one\r\nG:" + text + " two\r\n");
  }

  // Returns the names of the files in the conference's directory, sorted, lock files left out.
  std::vector<std::string> Files() const { return ConferenceFileNames(dir.path()); }

  TempDirectory dir;
};
