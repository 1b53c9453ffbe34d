/*
 * These tests drive TargetPlanner through table-driven scenarios and standalone cases. They check
 * which copy of each content stays unique and which go below duplicates, the folder each
 * organisation mode builds, collision names, and the order of moves. runScenarios makes a fresh
 * temporary target for each scenario, writes its onDisk files and then compares every move with
 * expectPlan. PlannerEnv pins the clock and can answer existence probes from a callback, so tests
 * can see which paths the planner probes and how often it reads the clock. Further tests call
 * reserveDestination directly and check the StateError messages for files the plan refuses.
 */
#include "velmarq/plan/target_planner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "velmarq/base/errors.h"

namespace velmarq {
namespace {

using F = TargetDateFolderFormat;
using M = SourceOrganizationMode;
using ExistingFolders = std::vector<std::pair<std::string, std::string>>;

// Event dates are checked against a pinned year.
DateTime pinnedNow() {
  // The dereference assumes DateTime::local succeeds for this fixed date. The year matters: the
  // injected-year test shows that a "2027" folder counts as an event under 2025 but not under
  // 2024.
  return *DateTime::local(2025, 6, 1, 12);
}

using ExistenceTest = std::function<bool(const std::string& path)>;

// The real environment with its clock pinned and, when `exists` is given, its existence test
// answered by `exists` instead of the disk. Counts the clock reads.
class PlannerEnv : public EnvWrapper {
 public:
  // With no callback, existence is asked of the real disk through the wrapped default environment.
  explicit PlannerEnv(DateTime now = pinnedNow(), ExistenceTest exists = nullptr)
      : EnvWrapper(defaultEnv()), now_(now), exists_(std::move(exists)) {}

  // With a callback, a path the callback denies gets a default-constructed status, and an accepted
  // path is reported as a file. That includes paths the caller means as folders, so only the
  // presence of something is modelled.
  FileStatus linkStatus(const std::string& path) override {
    if (!exists_)
      return EnvWrapper::linkStatus(path);
    FileStatus status;
    if (exists_(path))
      status.kind = FileKind::file;
    return status;
  }
  // Counting lets tests assert that an empty plan never reads the clock and a real plan reads it
  // once.
  DateTime now() override {
    ++clockReads;
    return now_;
  }

  int clockReads = 0;

 private:
  DateTime now_;
  ExistenceTest exists_;
};

// Passed as the existence test so that no disk is touched and only the plan's own reservations can
// cause collisions.
bool nothingExists(const std::string&) {
  return false;
}

// Same length as a hex SHA-256 digest; collision names use its first 12 characters, e.g. hash('f')
// turns a.jpg into a__ffffffffffff.jpg.
std::string hash(char digit) {
  return std::string(64, digit);
}

// Default capture date: it yields 2023/2023-05/2023-05-14 in the year-month-day format and
// 2023/202305/20230514 in the compact one.
const std::optional<DateTime> may14 = DateTime::local(2023, 5, 14, 10);

// Files given the same digit share content and so form one copy group. The size is the path
// length, which differs between paths, so expectPlan can see that each move carries its own file's
// size.
MediaFile media(const std::string& path, const std::string& sourcePath, char hashDigit,
                std::optional<DateTime> captureDate = may14) {
  return MediaFile{path, sourcePath, static_cast<int64_t>(path.size()), hash(hashDigit),
                   captureDate};
}

// Defaults to capture-date organisation with existing parent-folder dates kept.
PhotoSource source(const std::string& path, M mode = M::captureDate,
                   ParentFolderDateMode dateMode = ParentFolderDateMode::keepExisting) {
  return PhotoSource{path, false, mode, dateMode};
}

// One expected move; the destination is relative to the target root.
struct Expected {
  std::string source;
  std::string destination;
  // True for every copy routed below duplicates, including all copies of content the target
  // already holds.
  bool isDuplicate;
};

struct Scenario {
  const char* name;
  std::vector<PhotoSource> sources;
  std::vector<MediaFile> files;
  // Pairs of content hash and folder, relative to the target root, where the target already holds
  // that content; an empty folder means the root.
  ExistingFolders existingFolders;
  std::vector<std::string> onDisk;  // files already in the target, relative to its root
  std::vector<Expected> expected;   // in plan order
  F format = F::yearMonthDay;
};

// The size check is an ASSERT so a short plan stops here instead of indexing past the end of
// either vector. Expected destinations are relative and get the target plus "/" prefixed.
void expectPlan(const Scenario& scenario, const std::vector<MoveAction>& moves,
                const std::string& target) {
  ASSERT_EQ(moves.size(), scenario.expected.size()) << scenario.name;
  for (size_t i = 0; i < moves.size(); ++i) {
    const Expected& expected = scenario.expected[i];
    EXPECT_EQ(moves[i].source, expected.source) << scenario.name << " #" << i;
    EXPECT_EQ(moves[i].destination, target + "/" + expected.destination)
        << scenario.name << " #" << i;
    EXPECT_EQ(moves[i].isDuplicate, expected.isDuplicate) << scenario.name << " #" << i;
    // Every scenario file with the move's source path is compared; a file listed twice with one
    // path would be compared twice. The shared-path test therefore checks its moves by hand.
    for (const MediaFile& file : scenario.files) {
      if (file.path != moves[i].source)
        continue;
      EXPECT_EQ(moves[i].sha256, file.sha256) << scenario.name << " #" << i;
      EXPECT_EQ(moves[i].sizeBytes, file.sizeBytes) << scenario.name << " #" << i;
    }
  }
}

// A fresh TempDir per scenario keeps files written for one scenario from taking names in the next.
// A PlannerEnv without a callback probes the real target.
void runScenarios(const std::vector<Scenario>& scenarios) {
  for (const Scenario& scenario : scenarios) {
    test::TempDir target;
    for (const std::string& relative : scenario.onDisk) {
      // Only the presence of the file matters, not its content.
      test::writeFile(target.file(relative), "taken");
    }
    PlannerEnv env;
    const TargetPlanner planner(env);
    expectPlan(scenario,
               planner.createPlan(scenario.format, scenario.existingFolders, scenario.files,
                                  scenario.sources, target.path()),
               target.path());
  }
}

// Priority follows the source list order, and the first path in the top-priority source keeps the
// unique copy. When the target already holds the content, the first existingFolders entry for that
// hash decides the folder: "later" is ignored and hash('7') matches nothing. In that case even the
// first copy is a duplicate, and the copies are numbered IMG_5.JPG, then IMG_5_2.JPG.
TEST(TargetPlannerTest, UniqueFilesAndDuplicates) {
  runScenarios({
      {"a further copy goes below duplicates into the unique file's folder",
       {source("/A"), source("/B")},
       {media("/A/DCIM/IMG_0001.JPG", "/A", '1'), media("/B/Old/IMG_0001.JPG", "/B", '1')},
       {},
       {},
       {{"/A/DCIM/IMG_0001.JPG", "2023/2023-05/2023-05-14/IMG_0001.JPG", false},
        {"/B/Old/IMG_0001.JPG", "duplicates/2023/2023-05/2023-05-14/IMG_0001.JPG", true}}},
      {"the higher-priority source gives the unique file and its mode decides the folder",
       {source("/B", M::preserveFolderStructure), source("/A")},
       {media("/A/DCIM/IMG_0001.JPG", "/A", '1'), media("/B/Old/IMG_0001.JPG", "/B", '1')},
       {},
       {},
       {{"/B/Old/IMG_0001.JPG", "Old/IMG_0001.JPG", false},
        {"/A/DCIM/IMG_0001.JPG", "duplicates/Old/IMG_0001.JPG", true}}},
      {"a duplicate from a preserving source follows the unique copy's date folders",
       {source("/A"), source("/B", M::preserveFolderStructure)},
       {media("/B/Trips/x.jpg", "/B", '1'), media("/A/x.jpg", "/A", '1')},
       {},
       {},
       {{"/A/x.jpg", "2023/2023-05/2023-05-14/x.jpg", false},
        {"/B/Trips/x.jpg", "duplicates/2023/2023-05/2023-05-14/x.jpg", true}}},
      {"content the target holds: every copy, the first one too, goes to the target copy's folder",
       {source("/A"), source("/B")},
       {media("/A/IMG_5.JPG", "/A", '5'), media("/B/IMG_5.JPG", "/B", '5'),
        media("/B/other.JPG", "/B", '6')},
       {{hash('7'), "elsewhere"}, {hash('5'), "2022/2022-01/2022-01-02"}, {hash('5'), "later"}},
       {},
       {{"/A/IMG_5.JPG", "duplicates/2022/2022-01/2022-01-02/IMG_5.JPG", true},
        {"/B/IMG_5.JPG", "duplicates/2022/2022-01/2022-01-02/IMG_5_2.JPG", true},
        {"/B/other.JPG", "2023/2023-05/2023-05-14/other.JPG", false}}},
      {"content the target holds in its root",
       {source("/A")},
       {media("/A/IMG_5.JPG", "/A", '5')},
       {{hash('5'), ""}},
       {},
       {{"/A/IMG_5.JPG", "duplicates/IMG_5.JPG", true}}},
      {"a file without capture date goes to _unknown, its copies below duplicates",
       {source("/A")},
       {media("/A/a.jpg", "/A", '1', std::nullopt), media("/A/b.jpg", "/A", '1', std::nullopt)},
       {},
       {},
       {{"/A/a.jpg", "_unknown/a.jpg", false}, {"/A/b.jpg", "duplicates/_unknown/b.jpg", true}}},
  });
}

// Moves appear in path order, so "/E/2022 Holidays" precedes "/E/Trips" because '2' sorts below
// 'T'.
TEST(TargetPlannerTest, FolderOfEachOrganisationMode) {
  // Worked examples. Event mode prefixes the top folder with the capture year and the next folder
  // with the full date, so Trips/Italy becomes "2023 Trips/2023-05-14 Italy". A top folder already
  // dated, "2022 Holidays", keeps its year under keepExisting and becomes "2023 Holidays" under
  // replaceWithCaptureDate. Without a capture date the file goes to _unknown plus its relative
  // folder. Capture-date mode drops "Archive", inserts the dated "2023-05 Trip" after the month
  // and puts "Day 1" after the day. In the compact format such a kept event folder still uses
  // dashed date folders.
  runScenarios({
      {"preserved folder structure, with or without capture date",
       {source("/B", M::preserveFolderStructure)},
       {media("/B/2021/Summer/x.png", "/B", '1'),
        media("/B/2021/Summer/y.png", "/B", '2', std::nullopt), media("/B/z.png", "/B", '3')},
       {},
       {},
       {{"/B/2021/Summer/x.png", "2021/Summer/x.png", false},
        {"/B/2021/Summer/y.png", "2021/Summer/y.png", false},
        {"/B/z.png", "z.png", false}}},
      {"capture-date mode keeps a dated event folder of the source",
       {source("/A")},
       {media("/A/Archive/2023-05 Trip/Day 1/a.jpg", "/A", '1'), media("/A/Misc/b.jpg", "/A", '2')},
       {},
       {},
       {{"/A/Archive/2023-05 Trip/Day 1/a.jpg", "2023/2023-05/2023-05 Trip/2023-05-14/Day 1/a.jpg",
         false},
        {"/A/Misc/b.jpg", "2023/2023-05/2023-05-14/b.jpg", false}}},
      {"event-folder mode",
       {source("/E", M::eventFolders),
        source("/R", M::eventFolders, ParentFolderDateMode::replaceWithCaptureDate)},
       {media("/E/Trips/Italy/a.jpg", "/E", '1'), media("/E/2022 Holidays/Beach/b.jpg", "/E", '2'),
        media("/R/2022 Holidays/Beach/c.jpg", "/R", '3'),
        media("/R/Trips/d.jpg", "/R", '4', std::nullopt)},
       {},
       {},
       {{"/E/2022 Holidays/Beach/b.jpg", "2023/2022 Holidays/2023-05-14 Beach/b.jpg", false},
        {"/E/Trips/Italy/a.jpg", "2023/2023 Trips/2023-05-14 Italy/a.jpg", false},
        {"/R/2022 Holidays/Beach/c.jpg", "2023/2023 Holidays/2023-05-14 Beach/c.jpg", false},
        {"/R/Trips/d.jpg", "_unknown/Trips/d.jpg", false}}},
      {"compact date folder format",
       {source("/A"), source("/E", M::eventFolders)},
       {media("/A/a.jpg", "/A", '1'), media("/A/2023-05 Trip/b.jpg", "/A", '2'),
        media("/E/2023-05 Trip/Beach/c.jpg", "/E", '3')},
       {},
       {},
       {{"/A/2023-05 Trip/b.jpg", "2023/2023-05/2023-05 Trip/2023-05-14/b.jpg", false},
        {"/A/a.jpg", "2023/202305/20230514/a.jpg", false},
        {"/E/2023-05 Trip/Beach/c.jpg", "2023/2023-05 Trip/20230514 Beach/c.jpg", false}},
       F::compactYearMonthDay},
  });
}

// A unique file whose plain name is taken gets "__" plus twelve hash characters; if that is taken
// too, _2, _3 follow the mark. Duplicates are numbered without a mark, starting at _2. The suffix
// goes before the last dot, so clip.final.mov becomes clip.final_2.mov. README and .hidden get the
// suffix at the end, so the leading dot does not start an extension. For two contents with one
// name, the group whose file appears first in the files list keeps the plain name, even though /A
// moves first.
TEST(TargetPlannerTest, CollisionNames) {
  // Only the first twelve characters appear in collision names, so this distinct prefix makes the
  // mark easy to see in the expected paths.
  const std::string marked = "3fa9c0d41b2e" + std::string(52, '0');
  MediaFile markedFile = media("/A/IMG_0001.JPG", "/A", '0');
  markedFile.sha256 = marked;
  runScenarios({
      {"a unique file whose plain destination exists on disk gets the hash-marked name",
       {source("/A")},
       {markedFile},
       {},
       {"2023/2023-05/2023-05-14/IMG_0001.JPG"},
       {{"/A/IMG_0001.JPG", "2023/2023-05/2023-05-14/IMG_0001__3fa9c0d41b2e.JPG", false}}},
      {"then numbers after the hash mark",
       {source("/A")},
       {markedFile},
       {},
       {"2023/2023-05/2023-05-14/IMG_0001.JPG",
        "2023/2023-05/2023-05-14/IMG_0001__3fa9c0d41b2e.JPG",
        "2023/2023-05/2023-05-14/IMG_0001__3fa9c0d41b2e_2.JPG"},
       {{"/A/IMG_0001.JPG", "2023/2023-05/2023-05-14/IMG_0001__3fa9c0d41b2e_3.JPG", false}}},
      {"two contents with one name: the group met first in the scan keeps the plain name",
       {source("/A"), source("/B")},
       {media("/B/IMG_0003.JPG", "/B", 'b'), media("/A/IMG_0003.JPG", "/A", 'a')},
       {},
       {},
       {{"/A/IMG_0003.JPG", "2023/2023-05/2023-05-14/IMG_0003__aaaaaaaaaaaa.JPG", false},
        {"/B/IMG_0003.JPG", "2023/2023-05/2023-05-14/IMG_0003.JPG", false}}},
      {"duplicates are numbered in member order",
       {source("/A")},
       {media("/A/z/IMG_7.JPG", "/A", '7'), media("/A/y/IMG_7.JPG", "/A", '7'),
        media("/A/x/IMG_7.JPG", "/A", '7'), media("/A/w/IMG_7.JPG", "/A", '7')},
       {},
       {},
       {{"/A/w/IMG_7.JPG", "2023/2023-05/2023-05-14/IMG_7.JPG", false},
        {"/A/x/IMG_7.JPG", "duplicates/2023/2023-05/2023-05-14/IMG_7.JPG", true},
        {"/A/y/IMG_7.JPG", "duplicates/2023/2023-05/2023-05-14/IMG_7_2.JPG", true},
        {"/A/z/IMG_7.JPG", "duplicates/2023/2023-05/2023-05-14/IMG_7_3.JPG", true}}},
      {"a duplicate whose plain destination exists on disk",
       {source("/A")},
       {media("/A/a/clip.final.mov", "/A", 'c'), media("/A/b/clip.final.mov", "/A", 'c')},
       {},
       {"duplicates/2023/2023-05/2023-05-14/clip.final.mov"},
       {{"/A/a/clip.final.mov", "2023/2023-05/2023-05-14/clip.final.mov", false},
        {"/A/b/clip.final.mov", "duplicates/2023/2023-05/2023-05-14/clip.final_2.mov", true}}},
      {"names differing only in letter case are different reservations",
       {source("/A")},
       {media("/A/IMG_0001.JPG", "/A", '1'), media("/A/img_0001.jpg", "/A", '2')},
       {},
       {},
       {{"/A/IMG_0001.JPG", "2023/2023-05/2023-05-14/IMG_0001.JPG", false},
        {"/A/img_0001.jpg", "2023/2023-05/2023-05-14/img_0001.jpg", false}}},
      {"names without extension",
       {source("/A")},
       {media("/A/x/README", "/A", 'd'), media("/A/y/README", "/A", 'd'),
        media("/A/x/.hidden", "/A", 'e'), media("/A/y/.hidden", "/A", 'e')},
       {},
       {"2023/2023-05/2023-05-14/README", "2023/2023-05/2023-05-14/.hidden",
        "duplicates/2023/2023-05/2023-05-14/README", "duplicates/2023/2023-05/2023-05-14/.hidden"},
       {{"/A/x/.hidden", "2023/2023-05/2023-05-14/.hidden__eeeeeeeeeeee", false},
        {"/A/x/README", "2023/2023-05/2023-05-14/README__dddddddddddd", false},
        {"/A/y/.hidden", "duplicates/2023/2023-05/2023-05-14/.hidden_2", true},
        {"/A/y/README", "duplicates/2023/2023-05/2023-05-14/README_2", true}}},
  });
}

// Paths compare by UTF-16 code units. "Z" (0x5A) precedes "a" (0x61), and "img10" precedes "img9"
// because '1' sorts below '9'. U+1F600 begins with the surrogate 0xD83D, below 0xFF21, although
// its UTF-8 lead byte is larger. With sources B, A, B, the later /B entry sets B's priority, so /A
// ranks higher and gives the unique copy.
TEST(TargetPlannerTest, MemberAndMoveOrder) {
  runScenarios({
      {"paths compare by code units: 1 before 9, upper case before lower case",
       {source("/A")},
       {media("/A/img9.jpg", "/A", '1'), media("/A/img10.jpg", "/A", '1'),
        media("/A/a.jpg", "/A", '2'), media("/A/Z.jpg", "/A", '2')},
       {},
       {},
       {{"/A/Z.jpg", "2023/2023-05/2023-05-14/Z.jpg", false},
        {"/A/a.jpg", "duplicates/2023/2023-05/2023-05-14/a.jpg", true},
        {"/A/img10.jpg", "2023/2023-05/2023-05-14/img10.jpg", false},
        {"/A/img9.jpg", "duplicates/2023/2023-05/2023-05-14/img9.jpg", true}}},
      {"a character above U+FFFF sorts before U+FF21 (UTF-16, not byte order)",
       {source("/A")},
       {media("/A/\uFF21.jpg", "/A", '1'), media("/A/\U0001F600.jpg", "/A", '1')},
       {},
       {},
       {{"/A/\U0001F600.jpg", "2023/2023-05/2023-05-14/\U0001F600.jpg", false},
        {"/A/\uFF21.jpg", "duplicates/2023/2023-05/2023-05-14/\uFF21.jpg", true}}},
      {"moves follow source priority and path order, whatever the scan order",
       {source("/A"), source("/B")},
       {media("/B/x.jpg", "/B", '1'), media("/A/z.jpg", "/A", '1'), media("/A/b.jpg", "/A", '2')},
       {},
       {},
       {{"/A/b.jpg", "2023/2023-05/2023-05-14/b.jpg", false},
        {"/A/z.jpg", "2023/2023-05/2023-05-14/z.jpg", false},
        {"/B/x.jpg", "duplicates/2023/2023-05/2023-05-14/x.jpg", true}}},
      {"the later of two equal source paths gives the priority",
       {source("/B"), source("/A"), source("/B")},
       {media("/B/x.jpg", "/B", '1'), media("/A/y.jpg", "/A", '1')},
       {},
       {},
       {{"/A/y.jpg", "2023/2023-05/2023-05-14/y.jpg", false},
        {"/B/x.jpg", "duplicates/2023/2023-05/2023-05-14/x.jpg", true}}},
  });
}

// Two files with one path (a file listed under two sources) both take the priority of the later
// one's source.
TEST(TargetPlannerTest, TheLaterOfTwoFilesWithOnePathGivesBothTheirPriority) {
  test::TempDir target;
  PlannerEnv env;
  const std::vector<MoveAction> moves = TargetPlanner(env).createPlan(
      F::yearMonthDay, {},
      {media("/P/s/x.jpg", "/P", '1'), media("/P/s/x.jpg", "/P/s", '2'),
       media("/Q/y.jpg", "/Q", '3')},
      {source("/P/s"), source("/Q"), source("/P")}, target.path());
  // Both x.jpg files take /P/s's top priority, so they come before /Q's y.jpg even though /Q is
  // listed before /P.
  ASSERT_EQ(moves.size(), 3u);
  const std::string folder = target.path() + "/2023/2023-05/2023-05-14/";
  EXPECT_EQ(moves[0].source, "/P/s/x.jpg");
  EXPECT_EQ(moves[0].sha256, hash('1'));
  EXPECT_EQ(moves[0].destination, folder + "x.jpg");
  EXPECT_EQ(moves[1].source, "/P/s/x.jpg");
  EXPECT_EQ(moves[1].sha256, hash('2'));
  // The second x.jpg holds other content, so the plain name reserved by the first one forces a
  // hash-marked name built from its '2' digest.
  EXPECT_EQ(moves[1].destination, folder + "x__222222222222.jpg");
  EXPECT_EQ(moves[2].source, "/Q/y.jpg");
}

TEST(TargetPlannerTest, AFileAlreadyAtItsDestinationGetsACollisionName) {
  test::TempDir target;
  const std::string path = target.file("2023/2023-05/2023-05-14/a.jpg");
  test::writeFile(path, "photo");
  PlannerEnv env;
  const std::vector<MoveAction> moves =
      TargetPlanner(env).createPlan(F::yearMonthDay, {}, {media(path, target.path(), 'f')},
                                    {source(target.path())}, target.path());
  ASSERT_EQ(moves.size(), 1u);
  // The file's own location counts as taken, so it is given a marked name instead of the plan
  // leaving it where it is.
  EXPECT_EQ(moves[0].destination, target.file("2023/2023-05/2023-05-14/a__ffffffffffff.jpg"));
}

TEST(TargetPlannerTest, FoldersAndLinksAtACandidatePathCountAsTaken) {
  test::TempDir target;
  const std::string folder = target.file("2023/2023-05/2023-05-14");
  std::filesystem::create_directories(folder + "/a.jpg");
  // The link points nowhere, so its counting as taken shows that the probe inspects the link
  // itself, not what it points to.
  std::filesystem::create_symlink(target.file("nowhere"), folder + "/b.jpg");
  PlannerEnv env;
  const std::vector<MoveAction> moves = TargetPlanner(env).createPlan(
      F::yearMonthDay, {}, {media("/A/a.jpg", "/A", '1'), media("/A/b.jpg", "/A", '2')},
      {source("/A")}, target.path());
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].destination, folder + "/a__111111111111.jpg");
  EXPECT_EQ(moves[1].destination, folder + "/b__222222222222.jpg");
}

TEST(TargetPlannerTest, EachFolderAndEachCandidateInAnExistingFolderIsTestedOnce) {
  // The target holds one file, the first candidate; the duplicates folder does not exist yet.
  const std::set<std::string> existing = {"/T", "/T/2023", "/T/2023/2023-05",
                                          "/T/2023/2023-05/2023-05-14",
                                          "/T/2023/2023-05/2023-05-14/a.jpg"};
  std::vector<std::string> tested;
  // Records each probed path in call order and answers from the set, so the whole probe sequence
  // can be compared.
  PlannerEnv env(pinnedNow(), [&](const std::string& path) {
    tested.push_back(path);
    return existing.contains(path);
  });
  // A reference, so every later read sees the live count after each call.
  const int& clockReads = env.clockReads;
  const TargetPlanner planner(env);
  // With no files the planner returns no moves without probing any path or reading the clock.
  EXPECT_TRUE(planner.createPlan(F::yearMonthDay, {}, {}, {source("/A")}, "/T").empty());
  EXPECT_TRUE(tested.empty());
  EXPECT_EQ(clockReads, 0);

  // The target is passed with a trailing slash, yet the destinations begin "/T/2023", so no
  // doubled slash appears. Sorted by path, /A/a.jpg is content 1, /A/x/a.jpg is unique for content
  // 2, and /A/y/a.jpg is its duplicate.
  const std::vector<MoveAction> moves =
      planner.createPlan(F::yearMonthDay, {},
                         {media("/A/a.jpg", "/A", '1'), media("/A/x/a.jpg", "/A", '2'),
                          media("/A/y/a.jpg", "/A", '2')},
                         {source("/A")}, "/T/");
  // Trace: only the leaf date folder is probed, not /T or the year and month folders. a.jpg is
  // taken, so content 1 probes and gets its marked name; content 2 probes a.jpg again and then its
  // own mark. The duplicates folder is absent, so its candidate a.jpg needs no probe.
  EXPECT_EQ(clockReads, 1);
  // A folder is tested once; a candidate in a folder that does not exist needs no test of its
  // own, nothing can stand there.
  const std::vector<std::string> expectedTests = {
      "/T/2023/2023-05/2023-05-14",
      "/T/2023/2023-05/2023-05-14/a.jpg",
      "/T/2023/2023-05/2023-05-14/a__111111111111.jpg",
      "/T/2023/2023-05/2023-05-14/a.jpg",
      "/T/2023/2023-05/2023-05-14/a__222222222222.jpg",
      "/T/duplicates/2023/2023-05/2023-05-14",
  };
  EXPECT_EQ(tested, expectedTests);
  ASSERT_EQ(moves.size(), 3u);
  EXPECT_EQ(moves[0].destination, "/T/2023/2023-05/2023-05-14/a__111111111111.jpg");
  EXPECT_EQ(moves[1].destination, "/T/2023/2023-05/2023-05-14/a__222222222222.jpg");
  EXPECT_EQ(moves[2].destination, "/T/duplicates/2023/2023-05/2023-05-14/a.jpg");
}

TEST(TargetPlannerTest, EventDatesAreCheckedAgainstTheInjectedYear) {
  // A callback that answers false everywhere means only the injected year can change the result.
  const auto planFor = [](int64_t currentYear) {
    PlannerEnv env(*DateTime::local(currentYear, 1, 1, 12), nothingExists);
    const TargetPlanner planner(env);
    return planner
        .createPlan(F::yearMonthDay, {}, {media("/A/2027 Plans/a.jpg", "/A", '1')}, {source("/A")},
                    "/T")
        .at(0)
        .destination;
  };
  // Under 2025, "2027 Plans" counts as a dated event folder and sets the year folder to 2027.
  EXPECT_EQ(planFor(2025), "/T/2027/2027 Plans/2023-05/2023-05-14/a.jpg");
  // Under 2024 the same folder is not treated as dated and is dropped, leaving only the
  // capture-date folders.
  EXPECT_EQ(planFor(2024), "/T/2023/2023-05/2023-05-14/a.jpg");
}

TEST(TargetPlannerTest, ReserveDestinationNumbersWithinThePlan) {
  PlannerEnv env(pinnedNow(), nothingExists);
  const TargetPlanner planner(env);
  // Every returned name is added to this set, so later calls collide with earlier ones: eight
  // calls, eight entries.
  std::unordered_set<std::string> reserved;
  const std::string sha = "3fa9c0d41b2e" + std::string(52, '9');
  // The flag is false here, as for a unique copy: the first call keeps the plain name, the second
  // gets the hash mark, the third gets _2 after the mark. With the flag true, as for a duplicate,
  // plain numbering continues at _2 and _3. img.jpg differs only in case and stays free. "a."
  // splits before its final dot, so its second reservation is a_2.
  EXPECT_EQ(planner.reserveDestination("/T/d/IMG.JPG", sha, reserved, false), "/T/d/IMG.JPG");
  EXPECT_EQ(planner.reserveDestination("/T/d/IMG.JPG", sha, reserved, false),
            "/T/d/IMG__3fa9c0d41b2e.JPG");
  EXPECT_EQ(planner.reserveDestination("/T/d/IMG.JPG", sha, reserved, false),
            "/T/d/IMG__3fa9c0d41b2e_2.JPG");
  EXPECT_EQ(planner.reserveDestination("/T/d/IMG.JPG", sha, reserved, true), "/T/d/IMG_2.JPG");
  EXPECT_EQ(planner.reserveDestination("/T/d/IMG.JPG", sha, reserved, true), "/T/d/IMG_3.JPG");
  EXPECT_EQ(planner.reserveDestination("/T/d/img.jpg", sha, reserved, true), "/T/d/img.jpg");
  EXPECT_EQ(planner.reserveDestination("/T/d/a.", sha, reserved, true), "/T/d/a.");
  EXPECT_EQ(planner.reserveDestination("/T/d/a.", sha, reserved, true), "/T/d/a_2.");
  EXPECT_EQ(reserved.size(), 8u);
}

TEST(TargetPlannerTest, AFileWhoseSourceIsNotPlannedIsRefused) {
  PlannerEnv env(pinnedNow(), nothingExists);
  const TargetPlanner planner(env);
  const ExistingFolders heldContent = {{hash('1'), "2022"}};
  // createPlan must throw before returning, so FAIL runs only if the unplanned source /Z is
  // accepted.
  try {
    planner.createPlan(F::yearMonthDay, heldContent,
                       {media("/A/a.jpg", "/A", '2'), media("/Z/x.jpg", "/Z", '1')}, {source("/A")},
                       "/T");
    FAIL() << "no error";
  } catch (const StateError& error) {
    EXPECT_STREQ(error.what(),
                 "Bad state: The source folder /Z of the file /Z/x.jpg is not one of the sources "
                 "being planned.");
  }
}

TEST(TargetPlannerTest, AFileOutsideItsSourceIsRefused) {
  // Its folder relative to the source would climb out of the target library.
  PlannerEnv env(pinnedNow(), nothingExists);
  const TargetPlanner planner(env);
  try {
    // The path climbs out of /A through "..", and the check is shown here for a folder-preserving
    // source.
    planner.createPlan(F::yearMonthDay, {}, {media("/A/../etc/a.jpg", "/A", '1')},
                       {source("/A", M::preserveFolderStructure)}, "/T");
    FAIL() << "no error";
  } catch (const StateError& error) {
    EXPECT_STREQ(error.what(),
                 "Bad state: The file /A/../etc/a.jpg does not lie inside its source folder /A.");
  }
}

}  // namespace
}  // namespace velmarq
