#include "app/config_check.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "app/add_news.h"
#include "app/news_builder.h"
#include "door/host/host_types.h"
#include "door/system/dos_names.h"
#include "door/system/file_operations.h"
#include "door/system/os_io.h"

namespace {

// Where the configuration file's lines stand.
constexpr int kHostDirectoryLine = 1;
constexpr int kHostTypeLine = 3;
constexpr int kFirstColourLine = 5;
constexpr int kDefaultStyleLine = 10;
constexpr int kFirstRecordLine = 12;
constexpr int kRecordLines = 5;
// The lines of a conference record, counted from its name line.
constexpr int kPrefixOffset = 1;
constexpr int kPlainNewsOffset = 2;
constexpr int kGraphicsNewsOffset = 3;
constexpr int kPasswordOffset = 4;

// One problem, with the line it concerns.
struct Problem {
  int line;
  std::string text;
};

// Returns the line that conference number's record starts on.
int RecordLine(int number) { return kFirstRecordLine + kRecordLines * (number - 1); }

// Returns how the sysop knows conference number: "conference 2 (Local)".
std::string ConferenceCalled(const NewsSettings& settings, int number) {
  return "conference " + std::to_string(number) + " (" + TrimBlanks(settings.Conference(number).name) + ")";
}

// Returns the folder that path's last component stands in ("." for none).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Returns what keeps files from being written into folder (matched as every
// name is): "does not exist", "is not a folder", "cannot be written"; empty when nothing does.
std::string FolderUnfit(const std::string& folder) {
  const std::string found = FindExisting(folder);
  struct stat info;
  if (found.empty() || stat(found.c_str(), &info) != 0) return "does not exist";
  if (!S_ISDIR(info.st_mode)) return "is not a folder";
  // Replacement files and the conference lock are made there, as this user.
  if (faccessat(AT_FDCWD, found.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return "cannot be written";
  return {};
}

// Returns how the sysop knows a host type that leaves files: "a GAP host".
std::string HostCalled(HostType type) {
  static const struct {
    HostType type;
    const char* called;
  } kCalled[] = {
      {HostType::Gap, "a GAP host"}, {HostType::Pcboard, "a PCBoard host"}, {HostType::Door32, "a DOOR32.SYS host"}};
  for (const auto& row : kCalled)
    if (row.type == type) return row.called;
  return "host type " + std::to_string(static_cast<int>(type));
}

// The host's files that the interactive run reads before anything else.
void CheckHostFiles(const HostLines& host, std::vector<Problem>& problems) {
  const HostFileNames files = HostFileNamesOf(host.hostType);
  if (files.configFile == nullptr && files.dropFile == nullptr) return;
  const std::string directory = host.hostDirectory.empty() ? "." : host.hostDirectory;
  const std::string found = FindExisting(directory);
  struct stat info;
  if (found.empty() || stat(found.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    problems.push_back({kHostDirectoryLine, "host directory " + host.hostDirectory + " does not exist"});
    return;
  }
  for (const char* file : {files.configFile, files.dropFile}) {
    if (file == nullptr || FileExists(directory + "/" + file)) continue;
    const char* what = file == files.dropFile ? "drop file " : "host configuration file ";
    problems.push_back({kHostDirectoryLine, what + std::string(file) + " for " + HostCalled(host.hostType) + " (line " +
                                                std::to_string(kHostTypeLine) + ") is missing from " +
                                                host.hostDirectory});
  }
}

// The colours of lines 5-9 and the default style of line 10.
void CheckApplicationLines(const NewsSettings& settings, std::vector<Problem>& problems) {
  for (int colour = 1; colour <= kConfiguredColours; ++colour) {
    bool valid = true;
    ColourCode(settings.Colour(colour), valid);
    if (!valid)
      problems.push_back({kFirstColourLine + colour - 1,
                          "unknown colour \"" + settings.Colour(colour) +
                              "\" (RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, WHITE or an ESC [ sequence)"});
  }
  const std::string style = TrimBlanks(settings.defaultStyle);
  if (style != "1" && style != "2")
    problems.push_back({kDefaultStyleLine, "default style \"" + settings.defaultStyle +
                                               "\" is neither 1 nor 2 (style " + DefaultStyleOf(settings.defaultStyle) +
                                               " is offered)"});
}

// Returns true when prefixes a and b name the same entry files: one folder, stems alike but for case.
bool SamePrefix(const std::string& a, const std::string& b) {
  const std::string resolvedA = ResolvedPath(a), resolvedB = ResolvedPath(b);
  if (resolvedA.empty() || resolvedB.empty()) return strcasecmp(a.c_str(), b.c_str()) == 0;
  const size_t slashA = resolvedA.rfind('/'), slashB = resolvedB.rfind('/');
  return resolvedA.compare(0, slashA, resolvedB, 0, slashB) == 0 &&
         strcasecmp(resolvedA.c_str() + slashA, resolvedB.c_str() + slashB) == 0;
}

// One NEWS file name of the table, with where it stands.
struct NewsName {
  int conference;
  const char* which;  // "plain" or "graphics"
  const std::string* name;
  int line;
  std::string resolved;  // where it would be written; empty when its folder does not exist
};

// Conference number's record: its entry folder, NEWS files and password.
void CheckRecord(const std::string& configurationName, const NewsSettings& settings, int number,
                 std::vector<NewsName>& earlierNews, std::vector<Problem>& problems) {
  const ConferenceRecord& record = settings.Conference(number);
  const int line = RecordLine(number);
  const std::string called = ConferenceCalled(settings, number);
  if (record.entryPrefix.empty()) {
    problems.push_back({line + kPrefixOffset, called + ": entry prefix is empty"});
  } else {
    const std::string folder = FolderOf(record.entryPrefix);
    if (const std::string unfit = FolderUnfit(folder); !unfit.empty())
      problems.push_back({line + kPrefixOffset, called + ": entry folder " + folder + " " + unfit});
    for (int other = 1; other < number; ++other)
      if (SamePrefix(record.entryPrefix, settings.Conference(other).entryPrefix)) {
        problems.push_back({line + kPrefixOffset, called + ": shares its entry prefix " + record.entryPrefix +
                                                      " with " + ConferenceCalled(settings, other)});
        break;
      }
  }
  const NewsName own[] = {
      {number, "plain", &record.plainNewsFile, line + kPlainNewsOffset, ResolvedPath(record.plainNewsFile)},
      {number, "graphics", &record.graphicsNewsFile, line + kGraphicsNewsOffset,
       ResolvedPath(record.graphicsNewsFile)}};
  for (size_t i = 0; i < std::size(own); ++i) {
    const NewsName& news = own[i];
    const std::string what = called + ": " + news.which + " NEWS file ";
    if (news.name->empty()) {
      problems.push_back({news.line, what + "name is empty"});
      continue;
    }
    if (const std::string unfit = FolderUnfit(FolderOf(*news.name)); !unfit.empty()) {
      problems.push_back({news.line, what + *news.name + ": its folder " + FolderOf(*news.name) + " " + unfit});
      continue;
    }
    if (const std::string input = NewsFileInput(*news.name, settings, configurationName); !input.empty()) {
      problems.push_back({news.line, what + *news.name + " is " + input});
      continue;
    }
    // The NEWS names before this one: the earlier conferences', then this one's plain.
    std::vector<const NewsName*> before;
    before.reserve(earlierNews.size() + i);
    for (const NewsName& earlier : earlierNews) before.push_back(&earlier);
    for (size_t j = 0; j < i; ++j) before.push_back(&own[j]);
    for (const NewsName* earlierName : before)
      if (const NewsName& earlier = *earlierName; earlier.resolved == news.resolved) {
        const std::string whose =
            earlier.conference == number ? "" : " of " + ConferenceCalled(settings, earlier.conference);
        problems.push_back({news.line, what + *news.name + " is also the " + earlier.which + " NEWS file" + whose});
        break;
      }
  }
  earlierNews.insert(earlierNews.end(), own, own + std::size(own));
  // Blanks only mean no password; blanks around one must be typed too.
  const std::string& password = record.password;
  if (!TrimBlanks(password).empty() && (password.front() == ' ' || password.back() == ' '))
    problems.push_back({line + kPasswordOffset, called + ": password begins or ends with a blank"});
}

// The way lines end: one way throughout, whichever it is.
void CheckLineEnds(const LineEndTally& tally, std::vector<Problem>& problems) {
  const int other = tally.FirstOtherLine();
  if (other == 0) return;
  // The kinds of the first line that ended and of the first that ended otherwise.
  int firstLine = 0;
  LineEnd firstKind = LineEnd::CrLf, otherKind = LineEnd::CrLf;
  for (const LineEnd kind : {LineEnd::CrLf, LineEnd::LineFeed, LineEnd::CarriageReturn}) {
    const int line = tally.FirstLine(kind);
    if (line == 0) continue;
    if (firstLine == 0 || line < firstLine) {
      firstLine = line;
      firstKind = kind;
    }
    if (line == other) otherKind = kind;
  }
  problems.push_back({other, "mixed line ends: line " + std::to_string(firstLine) + " ends in " +
                                 LineEndName(firstKind) + ", line " + std::to_string(other) + " in " +
                                 LineEndName(otherKind)});
}

}  // namespace

std::vector<std::string> ConfigurationProblems(const std::string& name, const Configuration& configuration) {
  std::vector<Problem> problems;
  CheckLineEnds(configuration.lineEnds, problems);
  CheckHostFiles(configuration.host, problems);
  const NewsSettings& settings = configuration.settings;
  CheckApplicationLines(settings, problems);
  // Every NEWS name is checked against every conference's entry files: each prefix is resolved once.
  EntryFoldersResolvedOnce resolvedOnce;
  std::vector<NewsName> newsNames;
  for (int n = 1; n <= settings.ConferenceCount(); ++n) CheckRecord(name, settings, n, newsNames, problems);
  const int afterTable = RecordLine(settings.ConferenceCount() + 1);
  if (configuration.droppedRecord)
    problems.push_back({afterTable, "incomplete conference record dropped: " + *configuration.droppedRecord});
  if (const int leftOut = configuration.recordsLeftOut; leftOut > 0)
    problems.push_back({afterTable, std::to_string(leftOut) +
                                        (leftOut == 1 ? " conference record" : " conference records") + " after the " +
                                        std::to_string(kMostConferences) + "th left out"});
  std::stable_sort(problems.begin(), problems.end(),
                   [](const Problem& a, const Problem& b) { return a.line < b.line; });
  std::vector<std::string> lines;
  lines.reserve(problems.size());
  for (const Problem& problem : problems)
    lines.push_back(name + ":" + std::to_string(problem.line) + ": " + problem.text);
  return lines;
}

int CheckConfiguration(const std::string& name) {
  std::string out;
  int result = 0;
  // Both runs read the file alike but for the names, which the daily run keeps whole: one reading tells both.
  Configuration configuration;
  if (name.empty()) {
    out = "noticor --check: name the configuration file\n";
    result = 1;
  } else if (!ReadConfiguration(name, false, configuration)) {
    int error = 0;
    const FileFound found = ProbeFile(name, error);
    out = name + ": cannot be read: " + (found == FileFound::Unreadable ? std::strerror(error) : "no such file") + "\n";
    result = 1;
  } else {
    const std::vector<std::string> problems = ConfigurationProblems(name, configuration);
    for (const std::string& line : problems) out += line + "\n";
    if (problems.empty()) {
      const int count = configuration.settings.ConferenceCount();
      out = name + ": configuration is fine (" + std::to_string(count) +
            (count == 1 ? " conference)" : " conferences)") + "\n";
    }
    result = problems.empty() ? 0 : 1;
  }
  WriteAll(STDOUT_FILENO, out.data(), out.size());
  return result;
}
