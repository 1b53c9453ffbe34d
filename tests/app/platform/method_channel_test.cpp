/*
 * Tests how MethodChannel turns each MethodResult from a synchronous or an asynchronous handler
 * into the outcome of invokeMethod's task. Success gives a value or no value. Errors and a missing
 * implementation are thrown as exceptions whose text follows the PlatformException(...) and
 * MissingPluginException(...) forms. It also checks that arguments reach the handler intact and
 * that a pending asynchronous call still completes after its channel is destroyed.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <QVariant>

#include <qcoro/qcorosignal.h>

#include <memory>
#include <string>
#include <utility>

#include "support/wait_for.h"
#include "tavrine/platform/method_channel.h"

namespace tavrine {
namespace {

using test_support::waitForTask;

// What a call completed with: "value <text>", "no value", or the exception's text.
std::string outcomeOf(QCoro::Task<QVariant> call) {
  // Waits for the task. An invalid QVariant counts as "no value", and any std::exception thrown
  // out of the wait gives its what() text.
  try {
    const QVariant value = waitForTask(std::move(call));
    return value.isValid() ? "value " + value.toString().toStdString() : "no value";
  } catch (const std::exception& error) {
    return error.what();
  }
}

// Each case runs three times on one channel: with a synchronous handler, then with an asynchronous
// handler set in its place, then with the asynchronous handler cleared. The last run gives the
// missing-plugin text, so the synchronous handler set first no longer answers.
TEST(MethodChannelTest, AnswersEachKindOfResultOfEitherKindOfHandler) {
  struct Case {
    const char* name;
    MethodResult result;
    std::string outcome;
  };
  const std::string missing =
      "MissingPluginException(No implementation found for method saveAccess on channel "
      "com.velmarq/folder_access)";
  // An error without details prints "null" in the details place. The fourth field is "null" in
  // every case here.
  const Case cases[] = {
      {"success without a value", MethodResult::success(), "no value"},
      {"success with a value", MethodResult::success(QVariant(qlonglong(7))), "value 7"},
      {"error with details",
       MethodResult::error(QStringLiteral("folder_access_failed"),
                           QStringLiteral("No such file or directory"), QStringLiteral("/a")),
       "PlatformException(folder_access_failed, No such file or directory, /a, null)"},
      {"error without details",
       MethodResult::error(QStringLiteral("invalid_path"),
                           QStringLiteral("A folder path is required.")),
       "PlatformException(invalid_path, A folder path is required., null, null)"},
      {"not implemented", MethodResult::notImplemented(), missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MethodChannel channel(QStringLiteral("com.velmarq/folder_access"));
    channel.setMethodCallHandler([&](const QString&, const QVariant&) { return c.result; });
    EXPECT_EQ(outcomeOf(channel.invokeMethod(QStringLiteral("saveAccess"))), c.outcome);

    channel.setAsyncMethodCallHandler([result = c.result](QString, QVariant) {
      // The coroutine lambda is called at once and takes the result by value, so the task owns its
      // copy instead of referring to the handler's captures.
      return [](MethodResult answer) -> QCoro::Task<MethodResult> { co_return answer; }(result);
    });
    EXPECT_EQ(outcomeOf(channel.invokeMethod(QStringLiteral("saveAccess"))), c.outcome);

    channel.setAsyncMethodCallHandler(nullptr);
    EXPECT_EQ(outcomeOf(channel.invokeMethod(QStringLiteral("saveAccess"))), missing);
  }
}

// The ChannelMap keeps its entries' order and key types, an integer key and a string key, with the
// values unchanged.
TEST(MethodChannelTest, HandlerReceivesTheMethodAndArgumentsAsGiven) {
  MethodChannel channel(QStringLiteral("c"));
  QString method;
  ChannelMap arguments;
  channel.setMethodCallHandler([&](const QString& m, const QVariant& a) {
    method = m;
    arguments = a.value<ChannelMap>();
    return MethodResult::success();
  });
  ChannelMap sent;
  sent.entries.append({QVariant(qlonglong(1)), QStringLiteral("one")});
  sent.entries.append({QStringLiteral("path"), QVariant(2.5)});
  waitForTask(channel.invokeMethod(QStringLiteral("restoreAccess"), QVariant::fromValue(sent)));
  EXPECT_EQ(method, QStringLiteral("restoreAccess"));
  ASSERT_EQ(arguments.entries.size(), 2);
  EXPECT_EQ(arguments.entries[0].first, QVariant(qlonglong(1)));
  EXPECT_EQ(arguments.entries[0].second, QVariant(QStringLiteral("one")));
  EXPECT_EQ(arguments.entries[1].first, QVariant(QStringLiteral("path")));
  EXPECT_EQ(arguments.entries[1].second, QVariant(2.5));
}

QCoro::Task<MethodResult> notImplementedWhenRenamed(QObject* gate) {
  // Suspends until the gate's object name changes, so the test controls when the asynchronous
  // answer is produced.
  co_await qCoro(gate, &QObject::objectNameChanged);
  co_return MethodResult::notImplemented();
}

TEST(MethodChannelTest, AsynchronousAnswerArrivesOnceEvenAfterTheChannelIsGone) {
  QObject gate;
  auto channel = std::make_unique<MethodChannel>(QStringLiteral("c"));
  channel->setAsyncMethodCallHandler(
      [&gate](QString, QVariant) { return notImplementedWhenRenamed(&gate); });
  QCoro::Task<QVariant> call = channel->invokeMethod(QStringLiteral("m"));
  // The handler is suspended on the gate, so the call cannot have completed yet.
  EXPECT_FALSE(call.isReady());

  channel.reset();
  // Renaming the gate resumes the handler after the channel is destroyed; the pending task must
  // still complete exactly once.
  gate.setObjectName(QStringLiteral("open"));
  // The answer names the channel, which is gone by now.
  EXPECT_EQ(outcomeOf(std::move(call)),
            "MissingPluginException(No implementation found for method m on channel c)");
}

}  // namespace
}  // namespace tavrine
