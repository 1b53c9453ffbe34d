/*
 * Tests the readers that turn agent JSON replies into jobs, job lists, job ids, agent info,
 * directory listings and target-index summaries, and the writers that build request bodies. Most
 * job tests start from jobText, a complete job object whose top-level keys a case can replace, and
 * then check the values read, a lenient fallback, or the exact text of the error. The cases fix a
 * consistent rule. Optional containers with the wrong shape, and wrong elements inside lenient
 * lists, are dropped without error. Any required or typed field of the wrong kind fails the whole
 * reply with its full key path. Date-times that do not parse fail with a format error.
 */
#include "tavrine/agent/agent_json.h"

#include <gtest/gtest.h>

#include <string>

#include "tavrine/agent/agent_errors.h"
#include "velmarq/base/errors.h"

namespace tavrine {
namespace {

using velmarq::DateTime;

// Short wrapper so every case reads the same way; it does no checking beyond AgentJson::parse.
AgentJson parse(const std::string& text) {
  return AgentJson::parse(text);
}

// A job object with every key; `extra` holds keys that replace or add to it, as JSON members.
std::string jobText(const std::string& replacements = "") {
  // The base object covers every key. It includes two captureDate forms (zoneless local and "Z"
  // UTC), duplicate-group files with captureDate missing and null, and a targetIndex time with a
  // +01:00 offset.
  AgentJson job = parse(R"({
    "id": "job-1", "type": "scanAndPlan", "state": "ready",
    "createdAt": "2024-03-07T10:15:00Z", "targetPath": "/Volumes/Library",
    "progress": {"phase": "Hashing source files", "processed": 3, "total": 10,
                 "currentPath": "/Photos/a.jpg"},
    "scanResult": {
      "files": [
        {"path": "/Photos/a.jpg", "sourcePath": "/Photos", "sizeBytes": 10,
         "modified": "2024-01-01T00:00:00.000Z", "sha256": "aa", "captureDate": "2023-12-24 18:30:00"},
        {"path": "/Photos/b.mov", "sourcePath": "/Photos", "sizeBytes": 10,
         "modified": "2024-01-01T00:00:00Z", "sha256": "aa", "captureDate": "2023-12-24T17:00:00Z"}
      ],
      "duplicateGroups": [{"sha256": "aa", "files": [
        {"path": "/Photos/a.jpg", "sourcePath": "/Photos", "sizeBytes": 10,
         "modified": "2024-01-01T00:00:00Z", "sha256": "aa"},
        {"path": "/Photos/b.mov", "sourcePath": "/Photos", "sizeBytes": 10,
         "modified": "2024-01-01T00:00:00Z", "sha256": "aa", "captureDate": null}]}],
      "errors": ["/Photos/c.jpg: Permission denied"],
      "wasStopped": true,
      "organizedTargetFiles": 2
    },
    "plan": [
      {"source": "/Photos/a.jpg", "destination": "/Volumes/Library/2023/2023-12/2023-12-24/a.jpg",
       "sha256": "aa", "isDuplicate": false, "sizeBytes": 10}
    ],
    "error": null,
    "targetIndex": {"lastUpdated": "2024-03-07T09:00:00+01:00", "fileCount": 1200}
  })");
  // Each member in `replacements` replaces the key of the same name or adds a new one, so a case
  // can break a single field while the rest stay valid.
  if (!replacements.empty())
    job.update(parse("{" + replacements + "}"));
  return job.dump();
}

TEST(AgentJson, ReadsACompleteJobObject) {
  const AgentJobSnapshot job = jobFromJson(parse(jobText()));
  EXPECT_EQ(job.id, "job-1");
  EXPECT_EQ(job.type, "scanAndPlan");
  EXPECT_EQ(job.state, "ready");
  // "2024-03-07T10:15:00Z" ends in "Z", so it is read as a UTC time.
  EXPECT_EQ(job.createdAt, *DateTime::utc(2024, 3, 7, 10, 15));
  EXPECT_EQ(job.targetPath, "/Volumes/Library");
  EXPECT_EQ(job.progress,
            (velmarq::OperationProgress{"Hashing source files", 3, 10, "/Photos/a.jpg"}));
  ASSERT_TRUE(job.scanResult.has_value());
  const velmarq::ScanResult& scan = *job.scanResult;
  ASSERT_EQ(scan.files.size(), 2u);
  EXPECT_EQ(scan.files[0].path, "/Photos/a.jpg");
  EXPECT_EQ(scan.files[0].sourcePath, "/Photos");
  EXPECT_EQ(scan.files[0].sizeBytes, 10);
  EXPECT_EQ(scan.files[0].sha256, "aa");
  // A date-time without a zone is a local time; one with "Z" or an offset a UTC time.
  EXPECT_EQ(scan.files[0].captureDate, *DateTime::local(2023, 12, 24, 18, 30));
  // The "Z" form at 17:00 gives a UTC time, unlike the zoneless 18:30 of the first file.
  EXPECT_EQ(scan.files[1].captureDate, *DateTime::utc(2023, 12, 24, 17));
  ASSERT_EQ(scan.duplicateGroups.size(), 1u);
  ASSERT_EQ(scan.duplicateGroups[0].files.size(), 2u);
  // A missing "captureDate" and one set to null both leave the field empty.
  EXPECT_FALSE(scan.duplicateGroups[0].files[0].captureDate.has_value());
  EXPECT_FALSE(scan.duplicateGroups[0].files[1].captureDate.has_value());
  EXPECT_EQ(scan.errors, std::vector<std::string>{"/Photos/c.jpg: Permission denied"});
  EXPECT_TRUE(scan.wasStopped);
  EXPECT_EQ(scan.organizedTargetFiles, 2);
  ASSERT_EQ(job.plan.size(), 1u);
  EXPECT_EQ(job.plan[0],
            (velmarq::MoveAction{"/Photos/a.jpg", "/Volumes/Library/2023/2023-12/2023-12-24/a.jpg",
                                 "aa", false, 10}));
  EXPECT_FALSE(job.error.has_value());
  ASSERT_TRUE(job.targetIndex.has_value());
  // The offset is folded into UTC: 09:00 at +01:00 becomes 08:00 UTC, and the result is marked as
  // UTC.
  EXPECT_EQ(job.targetIndex->lastUpdated, *DateTime::utc(2024, 3, 7, 8));
  EXPECT_TRUE(job.targetIndex->lastUpdated.isUtc());
  EXPECT_EQ(job.targetIndex->fileCount, 1200);
}

TEST(AgentJson, MinimalJobObjectGivesDefaults) {
  const AgentJobSnapshot job = jobFromJson(
      parse(R"({"id":"j","type":"targetScan","state":"running","createdAt":"2024-03-07"})"));
  // A date without a time or zone is read as local midnight of that day.
  EXPECT_EQ(job.createdAt, *DateTime::local(2024, 3, 7));
  EXPECT_FALSE(job.createdAt.isUtc());
  // Optional keys that are absent yield empty values rather than errors, and a missing plan gives
  // an empty list.
  EXPECT_FALSE(job.targetPath || job.progress || job.scanResult || job.error || job.targetIndex);
  EXPECT_TRUE(job.plan.empty());
}

// Replies that are read without error, and what they yield.
TEST(AgentJson, TolerantValuesOfAJob) {
  struct Case {
    std::string replacements;
    std::function<void(const AgentJobSnapshot&)> check;
  };
  // In these cases, progress, scanResult or targetIndex of the wrong shape are dropped. Non-string
  // errors and non-object plan entries are skipped. Missing counts default to 0, and total and
  // currentPath may be absent.
  const Case cases[] = {
      {R"("progress": null)", [](auto& job) { EXPECT_FALSE(job.progress); }},
      {R"("progress": [])", [](auto& job) { EXPECT_FALSE(job.progress); }},
      {R"("progress": "Hashing")", [](auto& job) { EXPECT_FALSE(job.progress); }},
      {R"("progress": {"phase": "Moving files", "processed": 0})",
       [](auto& job) {
         // A progress object with only phase and processed is still read, leaving total and
         // currentPath empty.
         EXPECT_EQ(job.progress, (velmarq::OperationProgress{"Moving files", 0, {}, {}}));
       }},
      {R"("scanResult": 5)", [](auto& job) { EXPECT_FALSE(job.scanResult); }},
      {R"("scanResult": {})",
       [](auto& job) {
         ASSERT_TRUE(job.scanResult);
         EXPECT_TRUE(job.scanResult->files.empty());
         EXPECT_FALSE(job.scanResult->wasStopped);
         EXPECT_EQ(job.scanResult->organizedTargetFiles, 0);
       }},
      {R"("scanResult": {"errors": [1, "only this", null, {"a": 1}]})",
       [](auto& job) { EXPECT_EQ(job.scanResult->errors, std::vector<std::string>{"only this"}); }},
      {R"("plan": [7, {"source": "s", "destination": "d", "sha256": "h", "isDuplicate": true,
                        "sizeBytes": 12}, "x", {"source": "s2", "destination": "d2",
                        "sha256": "h", "isDuplicate": false, "sizeBytes": -1}])",
       [](auto& job) {
         // The number 7 and the string "x" are skipped, and a negative sizeBytes of -1 is accepted
         // as is.
         ASSERT_EQ(job.plan.size(), 2u);
         EXPECT_TRUE(job.plan[0].isDuplicate);
         EXPECT_EQ(job.plan[1].source, "s2");
       }},
      {R"("plan": null)", [](auto& job) { EXPECT_TRUE(job.plan.empty()); }},
      {R"("targetIndex": {"lastUpdated": 1700000000})",
       [](auto& job) { EXPECT_FALSE(job.targetIndex); }},
      {R"("targetIndex": {"fileCount": 3})", [](auto& job) { EXPECT_FALSE(job.targetIndex); }},
      {R"("targetIndex": [])", [](auto& job) { EXPECT_FALSE(job.targetIndex); }},
      {R"("targetIndex": {"lastUpdated": "2024-03-07T09:00:00Z"})",
       [](auto& job) {
         // targetIndex is kept only when lastUpdated is a date-time string, and a missing
         // fileCount then reads as 0.
         ASSERT_TRUE(job.targetIndex);
         EXPECT_EQ(job.targetIndex->fileCount, 0);
       }},
      {R"("error": "Disk full", "targetPath": null)",
       [](auto& job) {
         // A null targetPath counts as absent, while "error" is read as given.
         EXPECT_EQ(job.error, "Disk full");
         EXPECT_FALSE(job.targetPath);
       }},
      {R"("id": "caf\u00e9/../x")", [](auto& job) { EXPECT_EQ(job.id, "caf\xC3\xA9/../x"); }},
      {R"("createdAt": "+002024-03-07T10:15:00,5z")",
       [](auto& job) { EXPECT_EQ(job.createdAt, *DateTime::utc(2024, 3, 7, 10, 15, 0, 500000)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replacements);
    c.check(jobFromJson(parse(jobText(c.replacements))));
  }
}

// Builds long values for the quoting-limit cases by joining `count` copies of `text`.
std::string repeated(const std::string& text, size_t count) {
  std::string result;
  for (size_t i = 0; i < count; ++i)
    result += text;
  return result;
}

// Replies that fail as a whole, and the text of the error: type errors name the key and what
// stands there; date-times in another form fail with a format error naming the key.
TEST(AgentJson, JobObjectsThatFail) {
  struct Case {
    std::string replacements;
    std::string expected;
  };
  // Type errors take the form "<key>" is <kind>; expected <kind>. The kinds are integer, null,
  // array, boolean, object, string, a number with a fraction or exponent (12.0 or 1e3), and an
  // integer out of range. That last one covers 9223372036854775808, one past the largest 64-bit
  // signed value.
  const Case cases[] = {
      {R"("id": 7)", R"(Invalid agent reply: "id" is an integer; expected a string.)"},
      {R"("id": null)", R"(Invalid agent reply: "id" is null; expected a string.)"},
      {R"("state": ["ready"])", R"(Invalid agent reply: "state" is an array; expected a string.)"},
      {R"("createdAt": 1709806500)",
       R"(Invalid agent reply: "createdAt" is an integer; expected a date-time string.)"},
      {R"("createdAt": "yesterday")",
       R"(FormatException: Invalid date format in "createdAt": yesterday)"},
      {R"("createdAt": "2024-03-07T10:15:00 CET")",
       R"(FormatException: Invalid date format in "createdAt": 2024-03-07T10:15:00 CET)"},
      // A long value is quoted only in part: 200 characters and an ellipsis.
      {R"("createdAt": ")" + repeated("\xC3\xA9", 100000) + "\"",
       R"(FormatException: Invalid date format in "createdAt": )" + repeated("\xC3\xA9", 200) +
           "\xE2\x80\xA6"},
      {R"("createdAt": ")" + repeated("x", 201) + "\"",
       R"(FormatException: Invalid date format in "createdAt": )" + repeated("x", 200) +
           "\xE2\x80\xA6"},
      {R"("createdAt": ")" + repeated("x", 200) + "\"",
       R"(FormatException: Invalid date format in "createdAt": )" + repeated("x", 200)},
      {R"("targetPath": 5)",
       R"(Invalid agent reply: "targetPath" is an integer; expected a string.)"},
      {R"("error": false)", R"(Invalid agent reply: "error" is a boolean; expected a string.)"},
      {R"("plan": {})", R"(Invalid agent reply: "plan" is an object; expected an array.)"},
      {R"("plan": [1, {"source": "s", "destination": "d", "sha256": "h", "sizeBytes": 1}])",
       R"(Invalid agent reply: "plan[1].isDuplicate" is missing; expected true or false.)"},
      {R"("plan": [{"source": "s", "destination": "d", "sha256": "h", "isDuplicate": 0,
                    "sizeBytes": 1}])",
       R"(Invalid agent reply: "plan[0].isDuplicate" is an integer; expected true or false.)"},
      {R"("plan": [{"source": "s", "destination": "d", "sha256": "h", "isDuplicate": false,
                    "sizeBytes": 12.0}])",
       R"(Invalid agent reply: "plan[0].sizeBytes" is a number with a fraction or exponent; expected an integer.)"},
      {R"("plan": [{"source": "s", "destination": "d", "sha256": "h", "isDuplicate": false,
                    "sizeBytes": 1e3}])",
       R"(Invalid agent reply: "plan[0].sizeBytes" is a number with a fraction or exponent; expected an integer.)"},
      {R"("plan": [{"source": "s", "destination": "d", "sha256": "h", "isDuplicate": false,
                    "sizeBytes": 9223372036854775808}])",
       R"(Invalid agent reply: "plan[0].sizeBytes" is an integer out of range; expected an integer.)"},
      {R"("progress": {"phase": "Moving files"})",
       R"(Invalid agent reply: "progress.processed" is missing; expected an integer.)"},
      {R"("progress": {"phase": "Moving files", "processed": 1, "total": "5"})",
       R"(Invalid agent reply: "progress.total" is a string; expected an integer.)"},
      {R"("scanResult": {"files": [{"path": "/a", "sourcePath": "/", "sizeBytes": 1,
                                    "sha256": "h"}]})",
       R"(Invalid agent reply: "scanResult.files[0].modified" is missing; expected a date-time string.)"},
      {R"("scanResult": {"files": [{"path": "/a", "sourcePath": "/", "sizeBytes": 1,
                                    "modified": "2024-01-01", "sha256": "h",
                                    "captureDate": "24.12.2023"}]})",
       R"(FormatException: Invalid date format in "scanResult.files[0].captureDate": 24.12.2023)"},
      {R"("scanResult": {"duplicateGroups": [{"files": []}]})",
       R"(Invalid agent reply: "scanResult.duplicateGroups[0].sha256" is missing; expected a string.)"},
      {R"("scanResult": {"errors": "none"})",
       R"(Invalid agent reply: "scanResult.errors" is a string; expected an array.)"},
      {R"("scanResult": {"wasStopped": "yes"})",
       R"(Invalid agent reply: "scanResult.wasStopped" is a string; expected true or false.)"},
      {R"("scanResult": {"organizedTargetFiles": 2.5})",
       R"(Invalid agent reply: "scanResult.organizedTargetFiles" is a number with a fraction or exponent; expected an integer.)"},
      {R"("targetIndex": {"lastUpdated": "last week"})",
       R"(FormatException: Invalid date format in "targetIndex.lastUpdated": last week)"},
      {R"("targetIndex": {"lastUpdated": "2024-03-07", "fileCount": null, "x": 1},
          "id": 1)",
       R"(Invalid agent reply: "id" is an integer; expected a string.)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replacements);
    // Each case must throw one of the two caught types. Returning normally records a failure, and
    // any other exception propagates and fails the test.
    try {
      jobFromJson(parse(jobText(c.replacements)));
      ADD_FAILURE() << "no error";
    } catch (const AgentReplyTypeError& error) {
      EXPECT_EQ(error.what(), c.expected);
    } catch (const velmarq::FormatException& error) {
      EXPECT_EQ(error.what(), c.expected);
    }
  }
}

TEST(AgentJson, TypeErrorsKeepTheKeyApart) {
  try {
    jobFromJson(parse(jobText(R"("plan": [{"source": 1}])")));
    ADD_FAILURE() << "no error";
  } catch (const AgentReplyTypeError& error) {
    // key() returns the bare path, without the surrounding message text.
    EXPECT_EQ(error.key(), "plan[0].source");
  }
}

TEST(AgentJson, ReadsTheAgentInfo) {
  // The string lists skip non-string elements: 3 in allowedRoots and null in capabilities are
  // dropped.
  const AgentInfo info = agentInfoFromJson(parse(R"({
      "name": "Tavrine Agent", "version": "0.4.8", "apiVersion": 1,
      "allowedRoots": ["/Volumes/Photos", 3, "/Users/ann"],
      "capabilities": ["target-date-folder-hierarchy-v2", null]})"));
  EXPECT_EQ(info.name, "Tavrine Agent");
  EXPECT_EQ(info.version, "0.4.8");
  EXPECT_EQ(info.apiVersion, 1);
  EXPECT_EQ(info.allowedRoots, (std::vector<std::string>{"/Volumes/Photos", "/Users/ann"}));
  EXPECT_EQ(info.capabilities, std::vector<std::string>{"target-date-folder-hierarchy-v2"});

  const AgentInfo bare =
      agentInfoFromJson(parse(R"({"name": "A", "version": "1", "apiVersion": 2})"));
  EXPECT_TRUE(bare.allowedRoots.empty());
  EXPECT_TRUE(bare.capabilities.empty());

  struct Case {
    const char* reply;
    const char* expected;
  };
  const Case failures[] = {
      {R"({"name": "A", "version": "1", "apiVersion": 1.0})",
       R"(Invalid agent reply: "apiVersion" is a number with a fraction or exponent; expected an integer.)"},
      {R"({"name": "A", "version": 1, "apiVersion": 1})",
       R"(Invalid agent reply: "version" is an integer; expected a string.)"},
      {R"({"version": "1", "apiVersion": "x"})",
       R"(Invalid agent reply: "name" is missing; expected a string.)"},
      {R"({"name": "A", "version": "1", "apiVersion": 1, "capabilities": "all"})",
       R"(Invalid agent reply: "capabilities" is a string; expected an array.)"},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.reply);
    try {
      agentInfoFromJson(parse(c.reply));
      ADD_FAILURE() << "no error";
    } catch (const AgentReplyTypeError& error) {
      EXPECT_STREQ(error.what(), c.expected);
    }
  }
}

TEST(AgentJson, ReadsJobListsSkippingNonObjects) {
  const std::string job = jobText();
  const std::vector<AgentJobSnapshot> jobs =
      jobListFromJson(parse(R"({"jobs": [42, )" + job + ", " + jobText(R"("id": "job-2")") + "]}"));
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].id, "job-1");
  EXPECT_EQ(jobs[1].id, "job-2");
  // A reply with no "jobs" key gives an empty list rather than an error.
  EXPECT_TRUE(jobListFromJson(parse("{}")).empty());

  AgentJson broken = parse(jobText());
  // Removing a required key from the second job makes the whole list fail, with the path prefixed
  // by its position, jobs[1].
  broken.erase("createdAt");
  try {
    jobListFromJson(parse(R"({"jobs": [)" + job + ", " + broken.dump() + "]}"));
    ADD_FAILURE() << "no error";
  } catch (const AgentReplyTypeError& error) {
    EXPECT_STREQ(
        error.what(),
        R"(Invalid agent reply: "jobs[1].createdAt" is missing; expected a date-time string.)");
  }
}

TEST(AgentJson, ReadsJobIds) {
  // Only "id" is read, and other members such as "state" are ignored.
  EXPECT_EQ(jobIdFromJson(parse(R"({"id": "job-9", "state": "running"})")), "job-9");
  EXPECT_THROW(jobIdFromJson(parse(R"({"id": 9})")), AgentReplyTypeError);
  EXPECT_THROW(jobIdFromJson(parse(R"({})")), AgentReplyTypeError);
}

TEST(AgentJson, ReadsDirectoryListings) {
  // The non-object "x" is skipped. When currentPath and parentPath are absent, both stay empty,
  // which marks the top-level listing.
  const AgentDirectoryListing top = directoryListingFromJson(parse(
      R"({"directories": [{"name": "Photos", "path": "/Volumes/Photos"}, "x",
                          {"name": "ann", "path": "/Users/ann"}]})"));
  EXPECT_FALSE(top.currentPath);
  EXPECT_FALSE(top.parentPath);
  EXPECT_EQ(top.directories,
            (std::vector<AgentDirectory>{{"Photos", "/Volumes/Photos"}, {"ann", "/Users/ann"}}));

  const AgentDirectoryListing inner = directoryListingFromJson(parse(
      R"({"currentPath": "/Volumes/Photos/2024", "parentPath": "/Volumes/Photos",
          "directories": null})"));
  EXPECT_EQ(inner.currentPath, "/Volumes/Photos/2024");
  EXPECT_EQ(inner.parentPath, "/Volumes/Photos");
  EXPECT_TRUE(inner.directories.empty());

  // "directories" is checked before the paths, and the elements after them.
  struct Case {
    const char* reply;
    const char* expected;
  };
  const Case failures[] = {
      {R"({"directories": "x", "currentPath": 1})",
       R"(Invalid agent reply: "directories" is a string; expected an array.)"},
      {R"({"directories": [{"path": "/a"}], "currentPath": 1})",
       R"(Invalid agent reply: "currentPath" is an integer; expected a string.)"},
      {R"({"directories": [{"path": "/a"}], "parentPath": "/"})",
       R"(Invalid agent reply: "directories[0].name" is missing; expected a string.)"},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.reply);
    try {
      directoryListingFromJson(parse(c.reply));
      ADD_FAILURE() << "no error";
    } catch (const AgentReplyTypeError& error) {
      EXPECT_STREQ(error.what(), c.expected);
    }
  }
}

TEST(AgentJson, ReadsTheTargetIndexSummary) {
  struct Case {
    const char* reply;
    std::optional<AgentTargetIndexInfo> expected;
  };
  const DateTime updated = *DateTime::utc(2024, 3, 7, 9);
  // A summary is returned only when "available" is literally true and "lastUpdated" is a string.
  // The string "true", the number 1, false, a missing key or a numeric time all give no summary.
  const Case cases[] = {
      {R"({"available": true, "lastUpdated": "2024-03-07T09:00:00Z", "fileCount": 12})",
       AgentTargetIndexInfo{updated, 12}},
      {R"({"available": true, "lastUpdated": "2024-03-07T09:00:00Z"})",
       AgentTargetIndexInfo{updated, 0}},
      {R"({"available": "true", "lastUpdated": "2024-03-07T09:00:00Z"})", std::nullopt},
      {R"({"available": 1, "lastUpdated": "2024-03-07T09:00:00Z"})", std::nullopt},
      {R"({"available": false, "lastUpdated": "2024-03-07T09:00:00Z"})", std::nullopt},
      {R"({"lastUpdated": "2024-03-07T09:00:00Z"})", std::nullopt},
      {R"({"available": true})", std::nullopt},
      {R"({"available": true, "lastUpdated": 1709802000})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(targetIndexSummaryFromJson(parse(c.reply)), c.expected);
  }
  // Once a summary is chosen, an unparsable date raises a format error and a non-integer fileCount
  // raises a type error, instead of returning no summary.
  EXPECT_THROW(targetIndexSummaryFromJson(parse(R"({"available": true, "lastUpdated": "soon"})")),
               velmarq::FormatException);
  EXPECT_THROW(targetIndexSummaryFromJson(
                   parse(R"({"available": true, "lastUpdated": "2024-03-07", "fileCount": "12"})")),
               AgentReplyTypeError);
}

TEST(AgentJson, WritesRequestBodiesWithTheirKeyOrder) {
  using velmarq::ParentFolderDateMode;
  using velmarq::SourceOrganizationMode;
  const std::vector<velmarq::PhotoSource> sources = {
      {"/Photos/Priority", true, SourceOrganizationMode::preserveFolderStructure,
       ParentFolderDateMode::keepExisting},
      {"/Photos/M\xC3\xBCller \"Events\"", false, SourceOrganizationMode::eventFolders,
       ParentFolderDateMode::replaceWithCaptureDate},
      {"/Photos/Phone", false, SourceOrganizationMode::captureDate,
       ParentFolderDateMode::keepExisting},
  };
  // Each source writes its keys in a fixed order, and preserveFolderStructure is true only when
  // organizationMode is preserveFolderStructure. Quotes are escaped, while "ü" is written as raw
  // UTF-8 bytes.
  EXPECT_EQ(requestText(scanAndPlanRequest(sources, "/Volumes/Library",
                                           velmarq::TargetDateFolderFormat::slashYearDayMonth)),
            R"({"sources":[)"
            R"({"path":"/Photos/Priority","deleteEmptyDirectories":true,)"
            R"("organizationMode":"preserveFolderStructure","parentFolderDateMode":"keepExisting",)"
            R"("preserveFolderStructure":true},)"
            "{\"path\":\"/Photos/M\xC3\xBCller \\\"Events\\\"\",\"deleteEmptyDirectories\":false,"
            R"("organizationMode":"eventFolders","parentFolderDateMode":"replaceWithCaptureDate",)"
            R"("preserveFolderStructure":false},)"
            R"({"path":"/Photos/Phone","deleteEmptyDirectories":false,)"
            R"("organizationMode":"captureDate","parentFolderDateMode":"keepExisting",)"
            R"("preserveFolderStructure":false}],)"
            R"("targetPath":"/Volumes/Library","dateFolderFormat":"slashYearDayMonth"})");
  // An empty source list is written as "sources":[], not left out.
  EXPECT_EQ(
      requestText(scanAndPlanRequest({}, "/t", velmarq::TargetDateFolderFormat::yearMonthDay)),
      R"({"sources":[],"targetPath":"/t","dateFolderFormat":"yearMonthDay"})");
  // The trailing newline in the path is written as the escape \n.
  EXPECT_EQ(requestText(targetScanRequest("/Volumes/Library\n")),
            R"({"targetPath":"/Volumes/Library\n"})");
  // The execute body always carries confirm set to true, and the empty request body is "{}".
  EXPECT_EQ(requestText(executeRequest()), R"({"confirm":true})");
  EXPECT_EQ(requestText(emptyRequest()), "{}");
  // The byte 0xFF is not valid UTF-8, so building the request text fails with a format error.
  EXPECT_THROW(requestText(targetScanRequest("/bad\xFF")), velmarq::FormatException);
}

}  // namespace
}  // namespace tavrine
