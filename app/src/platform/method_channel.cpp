/*
 * Carries named method calls to one registered handler, either a plain function or a coroutine.
 * The handler's answer is a MethodResult: success, error or not implemented. invokeMethod turns it
 * into a returned value or an exception: PlatformException for an error, MissingPluginException
 * when no handler is set or the handler reports not implemented. Both exceptions build their
 * message text once, in their constructors.
 */
#include "tavrine/platform/method_channel.h"

namespace tavrine {

namespace {

QString detailsText(const QVariant& details) {
  // Both an invalid and a null variant print as null.
  if (!details.isValid() || details.isNull())
    return QStringLiteral("null");
  return details.toString();
}

std::string platformExceptionText(const QString& code, const QString& message,
                                  const QVariant& details) {
  // Example: code denied, message No access and no details give "PlatformException(denied, No
  // access, null, null)"; the fourth field is always null.
  return QStringLiteral("PlatformException(%1, %2, %3, null)")
      .arg(code, message, detailsText(details))
      .toStdString();
}

}  // namespace

PlatformException::PlatformException(QString code, QString message, QVariant details)
    : std::runtime_error(platformExceptionText(code, message, details)),
      code_(std::move(code)),
      message_(std::move(message)),
      details_(std::move(details)) {}

MissingPluginException::MissingPluginException(const QString& method, const QString& channelName)
    : std::runtime_error(
          QStringLiteral("MissingPluginException(No implementation found for method %1 on "
                         "channel %2)")
              .arg(method, channelName)
              .toStdString()) {}

MethodResult MethodResult::success(QVariant value) {
  MethodResult result;
  result.kind = Kind::success;
  result.value = std::move(value);
  return result;
}

MethodResult MethodResult::error(QString code, QString message, QVariant details) {
  MethodResult result;
  result.kind = Kind::error;
  result.code = std::move(code);
  result.message = std::move(message);
  result.details = std::move(details);
  return result;
}

MethodResult MethodResult::notImplemented() {
  return MethodResult{};
}

MethodChannel::MethodChannel(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {}

// Each setter clears the other kind of handler, so at most one is set and invokeMethod can pick it
// without ambiguity.
void MethodChannel::setMethodCallHandler(Handler handler) {
  handler_ = std::move(handler);
  asyncHandler_ = nullptr;
}

void MethodChannel::setAsyncMethodCallHandler(AsyncHandler handler) {
  asyncHandler_ = std::move(handler);
  handler_ = nullptr;
}

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments) {
  // The channel may be gone when an asynchronous answer arrives: nothing below touches `this`
  // after the wait.
  const QString channelName = name_;
  MethodResult result;
  if (handler_) {
    result = handler_(method, arguments);
  } else if (asyncHandler_) {
    // Copied before the wait, so the handler stays alive even if the channel is destroyed or the
    // handler replaced meanwhile.
    const AsyncHandler handler = asyncHandler_;
    result = co_await handler(method, arguments);
  } else {
    throw MissingPluginException(method, channelName);
  }
  switch (result.kind) {
    case MethodResult::Kind::success:
      co_return result.value;
    case MethodResult::Kind::error:
      throw PlatformException(result.code, result.message, result.details);
    case MethodResult::Kind::notImplemented:
      // Leaves the switch for the same MissingPluginException as a channel with no handler.
      break;
  }
  throw MissingPluginException(method, channelName);
}

}  // namespace tavrine
