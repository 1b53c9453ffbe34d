/*
 * Table-driven tests of the free functions that turn plan moves, progress, index summaries, agent
 * job snapshots and errors into the texts and values the screen shows. Each row runs under
 * SCOPED_TRACE, so a failure names its case, and the index-line test pins the process time zone so
 * that local times come out the same on every machine.
 */
#include "tavrine/screen/screen_texts.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/time_zone.h"

namespace tavrine {
namespace {

using velmarq::OperationProgress;

// Builds a move whose duplicate flag is the only field set, so the counts below can come from
// nothing else.
velmarq::MoveAction move(bool duplicate) {
  velmarq::MoveAction action;
  action.isDuplicate = duplicate;
  return action;
}

TEST(ScreenTexts, PlanCounts) {
  struct Case {
    int newFiles;
    int duplicates;
    const char* text;
  };
  // The text is never made singular: one new file still reads "1 new files", and zero counts are
  // spelled out as 0.
  const Case cases[] = {
      {0, 0, "0 new files and 0 exact duplicates found"},
      {7, 3, "7 new files and 3 exact duplicates found"},
      {0, 2, "0 new files and 2 exact duplicates found"},
      {1, 0, "1 new files and 0 exact duplicates found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<velmarq::MoveAction> moves;
    // Duplicates first: the counts do not depend on the order.
    for (int i = 0; i < c.duplicates; ++i)
      moves.push_back(move(true));
    for (int i = 0; i < c.newFiles; ++i)
      moves.push_back(move(false));
    EXPECT_EQ(planCountsText(moves), QString::fromUtf8(c.text));
  }
}

TEST(ScreenTexts, ProgressLabelAndValue) {
  struct Case {
    std::optional<OperationProgress> progress;
    std::optional<QString> status;
    const char* label;
    std::optional<double> value;
  };
  // With no progress, the label is the status, or "Working…" when there is none; a progress
  // replaces the status. With no total, the label says "found" and there is no value. Otherwise
  // the value is current over total, so 3 of 4 gives 0.75. It is held at 1.0 when the count passes
  // the total, as with 12 of 8, and is absent when the total is 0.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "Working…", std::nullopt},
      {std::nullopt, QStringLiteral("Moving files to the target folder…"),
       "Moving files to the target folder…", std::nullopt},
      {OperationProgress{"Hashing source files", 5, std::nullopt, {}}, QStringLiteral("ignored"),
       "Hashing source files: 5 found", std::nullopt},
      {OperationProgress{"Checking target library", 12, 8, {}}, std::nullopt,
       "Checking target library: 12 of 8", 1.0},
      {OperationProgress{"Discovering target files", 3, 0, {}}, std::nullopt,
       "Discovering target files: 3 of 0", std::nullopt},
      {OperationProgress{"Moving files", 3, 4, {}}, std::nullopt, "Moving files: 3 of 4", 0.75},
      {OperationProgress{"Moving files", 0, 4, {}}, std::nullopt, "Moving files: 0 of 4", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(progressLabel(c.progress, c.status), QString::fromUtf8(c.label));
    EXPECT_EQ(progressValue(c.progress), c.value);
  }
}

TEST(ScreenTexts, ControlLabels) {
  // The flag selects the ongoing form of each control's label.
  EXPECT_EQ(stopControlLabel(false), QStringLiteral("Stop and review scanned files"));
  EXPECT_EQ(stopControlLabel(true), QStringLiteral("Stopping…"));
  EXPECT_EQ(cancelControlLabel(false), QStringLiteral("Cancel target check"));
  EXPECT_EQ(cancelControlLabel(true), QStringLiteral("Cancelling…"));
}

TEST(ScreenTexts, TargetCheckPhases) {
  struct Case {
    const char* phase;
    bool targetCheck;
  };
  // Only the three target-check phase names match, and the match is case sensitive, so the
  // lowercase spelling of a matching name is not one.
  const Case cases[] = {
      {"Discovering target files", true},
      {"Organising unknown target files", true},
      {"Checking target library", true},
      {"Hashing source files", false},
      {"Moving files", false},
      {"checking target library", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    EXPECT_EQ(isTargetCheckPhase(c.phase), c.targetCheck);
  }
}

TEST(ScreenTexts, IndexLineInLocalTime) {
  // With Berlin pinned, 08:07:30 UTC on 5 March becomes 09:07 (UTC+1), and 23:59:59 UTC on 31
  // December becomes 00:59 on the next day, so the date and year roll over. Seconds are dropped.
  velmarq::test::ScopedTimeZone zone("Europe/Berlin");
  struct Case {
    std::optional<velmarq::TargetIndexInfo> info;
    const char* line;
  };
  const Case cases[] = {
      {std::nullopt, "Target index last updated: not available"},
      {velmarq::TargetIndexInfo{*velmarq::DateTime::utc(2024, 3, 5, 8, 7, 30), 12},
       "Target index last updated: 2024-03-05 09:07 · 12 indexed files"},
      {velmarq::TargetIndexInfo{*velmarq::DateTime::utc(2024, 12, 31, 23, 59, 59), 0},
       "Target index last updated: 2025-01-01 00:59 · 0 indexed files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(targetIndexLine(c.info), QString::fromUtf8(c.line));
  }
}

TEST(ScreenTexts, ResumedJobStatuses) {
  struct Case {
    const char* type;
    const char* state;
    const char* status;
  };
  // The text depends on both the type and the state. A scanAndPlan job reads differently when
  // executing, ready or running, a running targetScan has its own text, and the organize job gets
  // the general reconnection text.
  const Case cases[] = {
      {"scanAndPlan", "executing", "Reconnected to the agent. Files are still being moved…"},
      {"scanAndPlan", "ready",
       "The remote scan finished while the app was closed. Loading the results…"},
      {"scanAndPlan", "running", "Reconnected to the agent. The source scan is still running…"},
      {"targetScan", "running",
       "Reconnected to the agent. The target index refresh is still running…"},
      {"organize", "running", "Reconnected to the running agent task…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    AgentJobSnapshot job;
    job.type = c.type;
    job.state = c.state;
    EXPECT_EQ(resumedJobStatus(job), QString::fromUtf8(c.status));
  }
}

TEST(ScreenTexts, TheTokenStatusNamesThisPlatformsSecureStore) {
  // The expected text names the Secret Service keyring, and the first check makes sure the macOS
  // wording is not used.
  EXPECT_FALSE(tokenNotStoredStatus().contains(QStringLiteral("macOS")));
  EXPECT_EQ(tokenNotStoredStatus(),
            QStringLiteral("Remote agent enabled. The system keyring (Secret Service) is "
                           "unavailable, so the API token must be entered again after restarting "
                           "the app."));
}

// Each error's own text is shown unchanged, the empty one included.
TEST(ScreenTexts, AnErrorIsShownAsItsOwnTextDecodedAsUtf8) {
  const char* const texts[] = {
      "FileSystemException: Cannot open file, path = '/Fotos/Sommer \xc3\xa4.jpg'",
      "Agent job failed.",
      "",
  };
  for (const char* text : texts)
    EXPECT_EQ(errorText(std::runtime_error(text)), QString::fromUtf8(text)) << text;
  // The bytes C3 A4 are read as UTF-8, so the text ends in the single character U+00E4 rather than
  // two Latin-1 characters.
  EXPECT_TRUE(errorText(std::runtime_error("Sommer \xc3\xa4")).endsWith(QChar(0x00e4)));
}

}  // namespace
}  // namespace tavrine
