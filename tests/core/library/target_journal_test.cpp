#include "velmarq/library/target_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fault_env.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "velmarq/base/errors.h"
#include "velmarq/library/target_cache.h"
#include "velmarq/media/content_hash.h"

namespace velmarq {
namespace {

namespace fs = std::filesystem;
using test::pathExists;
using test::readFile;
using test::TempDir;
using test::writeFile;

// An empty file with the given permission bits, created as the rename placeholder is.
void createEmptyFile(const std::string& path, mode_t permissions) {
  fs::create_directories(fs::path(path).parent_path());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
  ASSERT_GE(fd, 0) << path;
  ::close(fd);
}

struct JournalFixture {
  TempDir dir;
  std::string target = dir.file("T");
  std::string cache = dir.file("cache/index.json");
  std::string source = dir.file("S/a.jpg");
  std::string destination = dir.file("T/2024/a.jpg");
  std::string temporary = destination + std::string(kTemporaryCopySuffix);

  MoveAction move() const { return MoveAction{source, destination, sha256Text("alpha"), false, 5}; }
  // A cache that indexes the source, as when the source lies inside the target.
  void writeCacheIndexingTheSource() const {
    TargetCache cache;
    cache.files.set(source, CachedTargetFile{5, 1, sha256Text("alpha")});
    writeTargetCache(defaultEnv(), this->cache, cache);
  }
  const CachedTargetFile* indexed(const std::string& path, TargetCache& holder) const {
    holder = *readTargetCache(defaultEnv(), cache);
    return holder.files.find(path);
  }
};

// The next lookup of the moved content finds it in its date folder, once the journal is applied.
void expectTheLookupFindsTheMoveAndTheJournalGone(const JournalFixture& f) {
  const std::optional<TargetIndexLookup> lookup =
      lookupTargetIndex(defaultEnv(), f.target, f.cache, {sha256Text("alpha")});
  ASSERT_TRUE(lookup.has_value());
  EXPECT_EQ(lookup->matches,
            (std::vector<std::pair<std::string, std::string>>{{sha256Text("alpha"), "2024"}}));
  EXPECT_FALSE(pathExists(targetJournalPath(f.cache)));
}

TEST(TargetJournalTest, LeftoversAndCompletedMovesTable) {
  struct Case {
    const char* name;
    bool recordInPlace;                                  // a "moved" record follows "begin"
    std::function<void(const JournalFixture&)> arrange;  // what the killed run left
    bool destinationStays;
    bool destinationIndexed;
    bool recordPlaceholder = false;  // a "placeholder" record follows "begin"
  };
  const Case cases[] = {
      {"killed while copying: the temporary copy goes", false,
       [](const JournalFixture& f) { writeFile(f.temporary, "alp"); }, false, false},
      {"killed inside the rename over a recorded placeholder: the placeholder goes", false,
       [](const JournalFixture& f) {
         writeFile(f.temporary, "alpha");
         createEmptyFile(f.destination, 0777);
       },
       false, false, true},
      {"another program's empty file beside the complete copy, no placeholder record: it stays",
       false,
       [](const JournalFixture& f) {
         writeFile(f.temporary, "alpha");
         createEmptyFile(f.destination, 0777);
       },
       true, false},
      {"an empty file with the placeholder's bits but no record stays", false,
       [](const JournalFixture& f) { createEmptyFile(f.destination, 0); }, true, false},
      {"a user's own empty file at the destination stays", false,
       [](const JournalFixture& f) { createEmptyFile(f.destination, 0644); }, true, false},
      {"killed between the rename and its record: the copy is indexed", false,
       [](const JournalFixture& f) { writeFile(f.destination, "alpha"); }, true, true},
      {"killed in the hard-link rename: the extra link goes, the copy is indexed", false,
       [](const JournalFixture& f) {
         writeFile(f.destination, "alpha");
         ASSERT_EQ(::link(f.destination.c_str(), f.temporary.c_str()), 0);
       },
       true, true},
      {"another file took the name: nothing is indexed", false,
       [](const JournalFixture& f) { writeFile(f.destination, "other"); }, true, false},
      {"copy in place with its record, source not yet removed", true,
       [](const JournalFixture& f) { writeFile(f.destination, "alpha"); }, true, true},
  };
  for (const Case& c : cases) {
    JournalFixture f;
    writeFile(f.source, "alpha");
    f.writeCacheIndexingTheSource();
    c.arrange(f);
    {
      TargetMoveJournal journal(defaultEnv(), f.cache);
      journal.moveStarting(f.move(), f.temporary);
      if (c.recordPlaceholder)
        journal.placeholderComing(f.destination);
      if (c.recordInPlace)
        journal.moveInPlace(f.move(), defaultEnv().status(f.destination));
    }
    applyTargetJournal(defaultEnv(), f.target, f.cache);
    EXPECT_FALSE(pathExists(f.temporary)) << c.name;
    EXPECT_EQ(pathExists(f.destination), c.destinationStays) << c.name;
    EXPECT_FALSE(pathExists(targetJournalPath(f.cache))) << c.name;
    EXPECT_EQ(readFile(f.source), "alpha") << c.name;
    TargetCache cache;
    const CachedTargetFile* entry = f.indexed(f.destination, cache);
    EXPECT_EQ(entry != nullptr, c.destinationIndexed) << c.name;
    if (entry != nullptr) {
      EXPECT_EQ(entry->sha256, sha256Text("alpha")) << c.name;
    }
    // The source's entry goes with a move that got in place, and only then.
    EXPECT_EQ(cache.files.find(f.source) == nullptr, c.destinationIndexed) << c.name;
  }
}

// FAT and exFAT keep no permission bits: a placeholder reads back with whatever bits the driver
// shows. Its record, written before it was made, is what tells it from another program's empty
// file; a settling that is itself interrupted keeps the record, so the next one still knows it.
TEST(TargetJournalTest, ARecordedPlaceholderIsKnownWhateverItsBitsAndTheNextSettlingFinishes) {
  struct Case {
    const char* name;
    mode_t destinationBits;
    bool removalFailsOnce;
  };
  const Case cases[] = {
      {"read back as 0777 (exFAT)", 0777, false},
      {"read back as 0700 (FAT32)", 0700, false},
      {"its removal fails once: the record stays for the next settling", 0777, true},
  };
  for (const Case& c : cases) {
    JournalFixture f;
    writeFile(f.source, "alpha");
    f.writeCacheIndexingTheSource();
    {
      TargetMoveJournal journal(defaultEnv(), f.cache);
      journal.moveStarting(f.move(), f.temporary);
      journal.placeholderComing(f.destination);
    }
    writeFile(f.temporary, "alpha");
    createEmptyFile(f.destination, c.destinationBits);
    if (c.removalFailsOnce) {
      test::FaultEnv failing;
      failing.failOnPath(test::FaultEnv::Operation::removeFile, f.destination, EIO);
      const JournalOutcome outcome = applyTargetJournal(failing, f.target, f.cache);
      EXPECT_EQ(outcome.problem, "the folder " + f.target +
                                     "/2024 or a file in it cannot be read (Input/output error); "
                                     "make it readable again, then refresh the target index")
          << c.name;
      EXPECT_TRUE(pathExists(targetJournalPath(f.cache))) << c.name;
    }
    applyTargetJournal(defaultEnv(), f.target, f.cache);
    EXPECT_FALSE(pathExists(f.destination)) << c.name;
    EXPECT_FALSE(pathExists(f.temporary)) << c.name;
    EXPECT_FALSE(pathExists(targetJournalPath(f.cache))) << c.name;
    EXPECT_EQ(readFile(f.source), "alpha") << c.name;
    TargetCache cache;
    EXPECT_EQ(f.indexed(f.destination, cache), nullptr) << c.name;
  }
}

// The organiser's renames, and their undoing, as a kill can leave them.
TEST(TargetJournalTest, InterruptedRenamesTable) {
  struct Case {
    const char* name;
    bool movedBack;  // a second record takes the file back from the date folder
    std::function<void(const std::string& unknown, const std::string& dated)> arrange;
    const char* unknownAfter;  // the content at the old name afterwards; nullptr: nothing there
    const char* datedAfter;
    bool placeholderRecorded = false;  // for the last rename
  };
  const auto placeholder = [](const std::string& path) { createEmptyFile(path, 0777); };
  const Case cases[] = {
      {"placeholder made, file not yet renamed", false,
       [&](const std::string& unknown, const std::string& dated) {
         writeFile(unknown, "photo");
         placeholder(dated);
       },
       "photo", nullptr, true},
      {"another program's empty file at the new name, no placeholder record: it stays", false,
       [&](const std::string& unknown, const std::string& dated) {
         writeFile(unknown, "photo");
         placeholder(dated);
       },
       "photo", ""},
      {"hard link made, old name not yet removed: the rename is finished", false,
       [](const std::string& unknown, const std::string& dated) {
         writeFile(dated, "photo");
         fs::create_directories(fs::path(unknown).parent_path());
         ASSERT_EQ(::link(dated.c_str(), unknown.c_str()), 0);
       },
       nullptr, "photo"},
      {"renamed", false,
       [](const std::string&, const std::string& dated) { writeFile(dated, "photo"); }, nullptr,
       "photo"},
      {"another file with content at the new name stays", false,
       [](const std::string& unknown, const std::string& dated) {
         writeFile(unknown, "photo");
         writeFile(dated, "other");
       },
       "photo", "other"},
      {"an empty photo renamed stays", false,
       [](const std::string&, const std::string& dated) { writeFile(dated, ""); }, nullptr, ""},
      {"moving back: placeholder made in \"_unknown\"", true,
       [&](const std::string& unknown, const std::string& dated) {
         writeFile(dated, "photo");
         placeholder(unknown);
       },
       nullptr, "photo", true},
      {"moving back an empty photo: placeholder made in \"_unknown\"", true,
       [&](const std::string& unknown, const std::string& dated) {
         writeFile(dated, "");
         placeholder(unknown);
       },
       nullptr, "", true},
  };
  for (const Case& c : cases) {
    JournalFixture f;
    const std::string unknown = f.target + "/_unknown/IMG-20210304-WA0001.jpg";
    const std::string dated = f.target + "/2021/2021-03/2021-03-04/IMG-20210304-WA0001.jpg";
    {
      TargetMoveJournal journal(defaultEnv(), f.cache);
      journal.renameStarting(unknown, dated);
      if (c.movedBack)
        journal.renameStarting(dated, unknown);
      if (c.placeholderRecorded)
        journal.placeholderComing(c.movedBack ? unknown : dated);
    }
    c.arrange(unknown, dated);
    applyTargetJournal(defaultEnv(), f.target, f.cache);
    for (const auto& [path, content] :
         {std::pair{unknown, c.unknownAfter}, {dated, c.datedAfter}}) {
      if (content == nullptr)
        EXPECT_FALSE(pathExists(path)) << c.name << ": " << path;
      else
        EXPECT_EQ(pathExists(path) ? readFile(path) : "(none)", content) << c.name << ": " << path;
    }
    EXPECT_FALSE(pathExists(targetJournalPath(f.cache))) << c.name;
  }
}

// The index entry of a file that the organiser (or its undoing) renamed follows the file: a check
// stopped after organising must not leave the index naming the files at their old places.
TEST(TargetJournalTest, TheIndexFollowsTheRenamesThatWentThroughTable) {
  struct Record {
    bool toDated;  // from "_unknown" to the date folder (or into "duplicates"), else back
    bool refused;
  };
  struct Case {
    const char* name;
    bool intoDuplicates;
    std::vector<Record> records;
    // Where the file is afterwards, relative to the fixture: "unknown", "dated" or "duplicates".
    const char* fileAt;
    bool emptyFileAtUnknown;  // another program's empty file took the old name
    const char* indexedAt;    // nullptr: the file has no entry any more
  };
  const Case cases[] = {
      {"renamed into its date folder", false, {{true, false}}, "dated", false, "dated"},
      {"renamed into \"duplicates\": no entry",
       true,
       {{true, false}},
       "duplicates",
       false,
       nullptr},
      {"stopped before the rename", false, {{true, false}}, "unknown", false, "unknown"},
      {"moved and moved back", false, {{true, false}, {false, false}}, "unknown", false, "unknown"},
      {"moved into \"duplicates\" and back",
       true,
       {{true, false}, {false, false}},
       "unknown",
       false,
       "unknown"},
      {"moving back refused by another program's empty file",
       false,
       {{true, false}, {false, true}},
       "dated",
       true,
       "dated"},
  };
  for (const Case& c : cases) {
    JournalFixture f;
    const std::string unknown = f.target + "/_unknown/trip/IMG-20210304-WA0001.jpg";
    const std::string dated =
        f.target + (c.intoDuplicates ? "/duplicates" : "") + "/2021/2021-03/2021-03-04/IMG.jpg";
    writeFile(unknown, "photo");
    const FileStatus status = defaultEnv().status(unknown);
    const CachedTargetFile indexed{5, status.modified.millisecondsSinceEpoch(),
                                   sha256Text("photo")};
    TargetCache cache;
    cache.files.set(unknown, indexed);
    writeTargetCache(defaultEnv(), f.cache, cache);
    {
      TargetMoveJournal journal(defaultEnv(), f.cache);
      for (const Record& record : c.records) {
        const std::string& from = record.toDated ? unknown : dated;
        const std::string& to = record.toDated ? dated : unknown;
        journal.renameStarting(from, to);
        if (record.refused)
          journal.renameRefused(from, to);
      }
    }
    if (std::string(c.fileAt) != "unknown") {
      fs::create_directories(fs::path(dated).parent_path());
      fs::rename(unknown, dated);
    }
    if (c.emptyFileAtUnknown)
      createEmptyFile(unknown, 0777);

    applyTargetJournal(defaultEnv(), f.target, f.cache);

    EXPECT_FALSE(pathExists(targetJournalPath(f.cache))) << c.name;
    EXPECT_EQ(readFile(std::string(c.fileAt) == "unknown" ? unknown : dated), "photo") << c.name;
    if (c.emptyFileAtUnknown) {
      EXPECT_EQ(pathExists(unknown) ? readFile(unknown) : "(none)", "") << c.name;
    }
    TargetCache after = *readTargetCache(defaultEnv(), f.cache);
    const std::string expected =
        c.indexedAt == nullptr ? "" : (std::string(c.indexedAt) == "unknown" ? unknown : dated);
    std::vector<std::string> paths;
    for (const auto& [path, file] : after.files.entries()) {
      paths.push_back(path);
      EXPECT_EQ(file, indexed) << c.name << ": " << path;
    }
    EXPECT_EQ(paths,
              expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected})
        << c.name;
  }
}

// An empty photo has the content of its placeholder. A copy still beside the destination tells
// that the rename over the placeholder never happened: the rename takes the copy's name away.
TEST(TargetJournalTest, AnEmptyPhotoIsToldFromItsPlaceholderByItsCopy) {
  struct Case {
    const char* name;
    bool copyBeside;
    bool destinationStays;
  };
  const Case cases[] = {
      {"stopped between the placeholder and the rename", true, false},
      {"stopped between the rename and its record", false, true},
  };
  for (const Case& c : cases) {
    JournalFixture f;
    const MoveAction move{f.source, f.destination, sha256Text(""), false, 0};
    writeFile(f.source, "");
    writeTargetCache(defaultEnv(), f.cache, TargetCache{});
    {
      TargetMoveJournal journal(defaultEnv(), f.cache);
      journal.moveStarting(move, f.temporary);
      journal.placeholderComing(f.destination);
    }
    if (c.copyBeside)
      writeFile(f.temporary, "");
    createEmptyFile(f.destination, 0777);

    applyTargetJournal(defaultEnv(), f.target, f.cache);

    EXPECT_EQ(pathExists(f.destination), c.destinationStays) << c.name;
    EXPECT_FALSE(pathExists(f.temporary)) << c.name;
    EXPECT_TRUE(pathExists(f.source)) << c.name;
    TargetCache cache;
    EXPECT_EQ(f.indexed(f.destination, cache) != nullptr, c.destinationStays) << c.name;
  }
}

// An environment in which every read of the file at `path` (and only that file) fails with EIO.
void failReadsOf(test::FaultEnv& env, const std::string& path) {
  env.beforeEach(test::FaultEnv::Operation::openForReading, [path](const std::string& opened) {
    if (opened == path)
      throw FileSystemException("Injected openForReading failure", opened, EIO);
  });
}

// An index that is there but cannot be read is not "no index": the journal that holds the moves
// stays until an index that reads takes them.
TEST(TargetJournalTest, AnIndexThatCannotBeReadKeepsTheJournal) {
  JournalFixture f;
  writeTargetCache(defaultEnv(), f.cache, TargetCache{});
  writeFile(f.destination, "alpha");
  writeFile(f.temporary, "alpha");  // a leftover, as of a hard-link rename
  {
    TargetMoveJournal journal(defaultEnv(), f.cache);
    journal.moveStarting(f.move(), f.temporary);
    journal.moveInPlace(f.move(), defaultEnv().status(f.destination));
  }
  test::FaultEnv unreadable;
  failReadsOf(unreadable, f.cache);

  const JournalOutcome outcome = applyTargetJournal(unreadable, f.target, f.cache);
  EXPECT_TRUE(outcome.indexBehind);
  EXPECT_EQ(outcome.problem, "the index file " + f.cache +
                                 " cannot be read (Input/output error); make it readable again, "
                                 "then refresh the target index");
  EXPECT_THROW(updateTargetIndexAfterMoves(unreadable, f.target, {}, f.cache),
               TargetIndexNotUpdated);
  EXPECT_FALSE(pathExists(f.temporary));
  EXPECT_TRUE(pathExists(targetJournalPath(f.cache)));

  expectTheLookupFindsTheMoveAndTheJournalGone(f);
}

// A destination that is there but cannot be examined or read is not taken for a missing one: its
// record stays in the journal, with the folder named, until the file reads, and the move then
// reaches the index.
TEST(TargetJournalTest, AFileThatCannotBeExaminedOrReadKeepsItsRecord) {
  for (const test::FaultEnv::Operation operation :
       {test::FaultEnv::Operation::status, test::FaultEnv::Operation::openForReading,
        test::FaultEnv::Operation::read}) {
    JournalFixture f;
    writeTargetCache(defaultEnv(), f.cache, TargetCache{});
    writeFile(f.destination, "alpha");  // got in place; killed before its record
    TargetMoveJournal(defaultEnv(), f.cache).moveStarting(f.move(), f.temporary);
    test::FaultEnv env;
    env.failOnPath(operation, f.destination, EIO);
    const JournalOutcome outcome = applyTargetJournal(env, f.target, f.cache);
    EXPECT_FALSE(outcome.indexBehind);
    EXPECT_EQ(outcome.problem, "the folder " + f.target +
                                   "/2024 or a file in it cannot be read (Input/output error); "
                                   "make it readable again, then refresh the target index");
    EXPECT_TRUE(pathExists(targetJournalPath(f.cache)));
    expectTheLookupFindsTheMoveAndTheJournalGone(f);
  }
}

// Without an index file there is nothing to keep the journal for: the next run hashes the target.
TEST(TargetJournalTest, WithoutAnIndexTheJournalGoes) {
  JournalFixture f;
  writeFile(f.destination, "alpha");
  {
    TargetMoveJournal journal(defaultEnv(), f.cache);
    journal.moveStarting(f.move(), f.temporary);
    journal.moveInPlace(f.move(), defaultEnv().status(f.destination));
  }
  const JournalOutcome outcome = applyTargetJournal(defaultEnv(), f.target, f.cache);
  EXPECT_FALSE(outcome.indexBehind);
  EXPECT_EQ(outcome.problem, std::nullopt);
  EXPECT_FALSE(pathExists(targetJournalPath(f.cache)));
  EXPECT_FALSE(pathExists(f.cache));
}

// A record is whole or ignored, and never changes the one after it: a line cut short (the last
// one, or one that a later writer ended), or one whose check does not match, is passed over.
TEST(TargetJournalTest, ARecordCutShortOrDamagedIsPassedOverAndTheNextOneRead) {
  struct Case {
    const char* name;
    // The journal's text before the next writer adds its record; `begin` is a whole line.
    std::function<std::string(const std::string& begin)> before;
  };
  const Case cases[] = {
      {"cut short inside its last field",
       [](const std::string& begin) { return begin.substr(0, begin.size() - 20); }},
      {"cut short inside its source field",
       [](const std::string& begin) { return begin.substr(0, begin.find("/S/") + 4); }},
      {"cut short inside its check", [](const std::string& begin) { return begin.substr(0, 9); }},
      {"damaged",
       [](const std::string& begin) {
         std::string damaged = begin;
         damaged[damaged.find("/S/") + 1] = 'X';
         return damaged;
       }},
      {"of the journal's earlier form, cut short inside its last field",
       [](const std::string&) {
         return "begin " + sha256Text("alpha") + " 5 0 /S/a.jpg /T/2024/a.jpg /T/2024/a.jp";
       }},
  };
  for (const Case& c : cases) {
    JournalFixture f;
    f.writeCacheIndexingTheSource();
    writeFile(f.destination, "alpha");
    // What a cut record would name as its copy, were it read: a photo of the library.
    const std::string photo = f.dir.file("T/2021/photo.jpg");
    writeFile(photo, "photo");
    TargetMoveJournal(defaultEnv(), f.cache).moveStarting(f.move(), photo);
    std::string begin = readFile(targetJournalPath(f.cache));
    begin.pop_back();  // its line break
    const std::string before = c.before(begin);
    writeFile(targetJournalPath(f.cache), before);
    // The next record: a move whose copy got in place.
    const MoveAction next{f.dir.file("S/b.jpg"), f.dir.file("T/2024/b.jpg"), sha256Text("bravo"),
                          false, 5};
    writeFile(next.destination, "bravo");
    {
      TargetMoveJournal journal(defaultEnv(), f.cache);
      journal.moveStarting(next, next.destination + ".velmarq-tmp");
      journal.moveInPlace(next, defaultEnv().status(next.destination));
    }
    applyTargetJournal(defaultEnv(), f.target, f.cache);
    EXPECT_EQ(readFile(photo), "photo") << c.name;
    TargetCache cache;
    EXPECT_EQ(f.indexed(f.destination, cache), nullptr) << c.name;
    EXPECT_NE(f.indexed(next.destination, cache), nullptr) << c.name;
    EXPECT_NE(f.indexed(f.source, cache), nullptr) << c.name;
    EXPECT_FALSE(pathExists(targetJournalPath(f.cache))) << c.name;
  }
}

// A write that fails part-way leaves half a record; the same writer's next record starts on a
// line of its own.
TEST(TargetJournalTest, AWriterWhoseWriteFailedStartsItsNextRecordOnANewLine) {
  JournalFixture f;
  writeTargetCache(defaultEnv(), f.cache, TargetCache{});
  writeFile(f.destination, "alpha");
  test::FaultEnv env;
  env.failOnce(test::FaultEnv::Operation::append, targetJournalPath(f.cache), ENOSPC);
  TargetMoveJournal journal(env, f.cache);
  EXPECT_THROW(journal.renameStarting(f.dir.file("T/x.jpg"), f.dir.file("T/y.jpg")),
               FileSystemException);
  journal.moveStarting(f.move(), f.temporary);
  journal.moveInPlace(f.move(), defaultEnv().status(f.destination));
  expectTheLookupFindsTheMoveAndTheJournalGone(f);
}

// A journal written in the earlier form (no checks, no placeholder records, "moved" without the
// size and time) is settled as it was then; an empty file counts as its placeholder only with the
// placeholder's permission bits.
TEST(TargetJournalTest, AJournalOfTheEarlierFormIsSettledAsBefore) {
  struct Case {
    const char* name;
    bool moved;  // a "moved" record follows
    std::function<void(const JournalFixture&)> arrange;
    bool destinationStays;
    bool destinationIndexed;
  };
  const Case cases[] = {
      {"moved", true, [](const JournalFixture& f) { writeFile(f.destination, "alpha"); }, true,
       true},
      {"killed inside the rename over its placeholder", false,
       [](const JournalFixture& f) {
         writeFile(f.temporary, "alpha");
         createEmptyFile(f.destination, kRenamePlaceholderPermissions);
       },
       false, false},
      {"another program's empty file stays", false,
       [](const JournalFixture& f) {
         writeFile(f.temporary, "alpha");
         createEmptyFile(f.destination, 0644);
       },
       true, false},
  };
  for (const Case& c : cases) {
    JournalFixture f;
    writeFile(f.source, "alpha");
    f.writeCacheIndexingTheSource();
    c.arrange(f);
    std::string text = "begin " + sha256Text("alpha") + " 5 0 " + f.source + " " + f.destination +
                       " " + f.temporary + "\n";
    if (c.moved)
      text += "moved " + f.destination + "\n";
    writeFile(targetJournalPath(f.cache), text);
    applyTargetJournal(defaultEnv(), f.target, f.cache);
    EXPECT_EQ(pathExists(f.destination), c.destinationStays) << c.name;
    EXPECT_FALSE(pathExists(f.temporary)) << c.name;
    EXPECT_FALSE(pathExists(targetJournalPath(f.cache))) << c.name;
    TargetCache cache;
    EXPECT_EQ(f.indexed(f.destination, cache) != nullptr, c.destinationIndexed) << c.name;
  }
}

// A move's record keeps the size and time it left at the destination: a photo edited since, at
// the same size, is not indexed under the move's content.
TEST(TargetJournalTest, AMoveIsIndexedOnlyWhileItsFileIsAsTheMoveLeftIt) {
  for (const bool edited : {false, true}) {
    JournalFixture f;
    writeFile(f.source, "alpha");
    f.writeCacheIndexingTheSource();
    writeFile(f.destination, "alpha");
    {
      TargetMoveJournal journal(defaultEnv(), f.cache);
      journal.moveStarting(f.move(), f.temporary);
      journal.moveInPlace(f.move(), defaultEnv().status(f.destination));
    }
    if (edited) {
      writeFile(f.destination, "ALPHA");
      const struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, f.destination.c_str(), times, 0), 0);
    }
    applyTargetJournal(defaultEnv(), f.target, f.cache);
    TargetCache cache;
    EXPECT_EQ(f.indexed(f.destination, cache) != nullptr, !edited) << edited;
    EXPECT_EQ(cache.files.find(f.source), nullptr) << edited;
  }
}

TEST(TargetJournalTest, PathsWithBlanksPercentSignsAndAnyBytesComeBackUnchanged) {
  for (const std::string name : {"odd \xc3\xbc name%20.jpg", "odd \xff\n name.jpg"}) {
    JournalFixture f;
    f.source = f.dir.file("S/" + name);
    f.destination = f.dir.file("T/2024/" + name);
    f.temporary = f.destination + std::string(kTemporaryCopySuffix);
    writeFile(f.temporary, "alpha");
    writeFile(f.destination, "alpha");
    TargetMoveJournal(defaultEnv(), f.cache).moveStarting(f.move(), f.temporary);
    applyTargetJournal(defaultEnv(), f.target, f.cache);
    EXPECT_FALSE(pathExists(f.temporary)) << name;
    EXPECT_EQ(readFile(f.destination), "alpha") << name;
    EXPECT_FALSE(pathExists(targetJournalPath(f.cache))) << name;
  }
}

TEST(TargetJournalTest, TheNextLookupKnowsTheMovesOfAKilledRun) {
  JournalFixture f;
  writeTargetCache(defaultEnv(), f.cache, TargetCache{});
  writeFile(f.destination, "alpha");
  {
    TargetMoveJournal journal(defaultEnv(), f.cache);
    journal.moveStarting(f.move(), f.temporary);
    journal.moveInPlace(f.move(), defaultEnv().status(f.destination));
  }
  expectTheLookupFindsTheMoveAndTheJournalGone(f);
}

}  // namespace
}  // namespace velmarq
