#pragma once
// A call in a test (the door fixture) on a conference of a temporary
// directory: entries, the header pair and the NEWS files live there.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/configuration.h"
#include "app/entry_store.h"
#include "app/news_state.h"
#include "door/session/input.h"
#include "tests/door_fixture.h"
#include "tests/test_support.h"

// A door in a test with the whole program's state, the application's too, reset before and after.
class ProgramFixture : public DoorFixture {
 protected:
  void SetUp() override {
    ResetApplication();
    DoorFixture::SetUp();
  }
  void TearDown() override {
    DoorFixture::TearDown();
    ResetApplication();
  }
};

class MenuFixture : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    // Plain mode, so the caller's bytes read as text; tests of colours turn graphics on.
    door.caller.graphicsMode = false;
    door.caller.pageLength = 0;
    news.settings.conferences.resize(1);
    news.settings.Conference(1) = {"General", dir / "GENERAL", dir / "NEWS", dir / "NEWSG", ""};
    news.currentConference = 1;
    CheckTime();
  }

  void TearDown() override {
    DoorFixture::TearDown();
    ResetApplication();
  }

  // Writes entry n: the plain copy holds stamp and lines "text 1" .. "text <lines>"; the graphics copy the same marked
  // "G:".
  void WriteEntry(int n, const std::string& stamp, const std::string& text, int lines = 2, bool graphics = true) {
    std::string plain = stamp + "\r\n", marked = stamp + "\r\n";
    for (int line = 1; line <= lines; ++line) {
      plain += text + " " + std::to_string(line) + "\r\n";
      marked += "G:" + text + " " + std::to_string(line) + "\r\n";
    }
    WriteBytes(PlainName(n), plain);
    if (graphics) WriteBytes(GraphicsName(n), marked);
  }

  // Returns how often needle occurs in haystack.
  static int Occurrences(const std::string& haystack, const std::string& needle) {
    int count = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++count;
    return count;
  }

  // Returns the names of the files in the conference's directory, sorted, lock files left out.
  std::vector<std::string> Files() const { return ConferenceFileNames(dir.path()); }

  TempDirectory dir;
};
