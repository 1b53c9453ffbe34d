#ifndef TAVRINE_PLATFORM_METHOD_CHANNEL_H_
#define TAVRINE_PLATFORM_METHOD_CHANNEL_H_

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <stdexcept>
#include <utility>

namespace tavrine {

// A map as a method call carries it: any value may be a key and the entries keep their order.
// Method call values are QVariants holding one of: nothing (an invalid QVariant), bool,
// qlonglong, double, QString, QVariantList or ChannelMap.
struct ChannelMap {
  QList<std::pair<QVariant, QVariant>> entries;
};

// The error a method call was answered with. what() is the one text form the screen shows:
// "PlatformException(<code>, <message>, <details>, null)", where absent details read "null".
class PlatformException : public std::runtime_error {
 public:
  PlatformException(QString code, QString message, QVariant details);

  const QString& code() const { return code_; }
  const QString& message() const { return message_; }
  const QVariant& details() const { return details_; }

 private:
  QString code_;
  QString message_;
  QVariant details_;
};

// A call of a method that the other side does not implement (or a channel without a handler).
// what(): "MissingPluginException(No implementation found for method <method> on channel <name>)".
class MissingPluginException : public std::runtime_error {
 public:
  MissingPluginException(const QString& method, const QString& channelName);
};

// How a handler answered one call.
struct MethodResult {
  enum class Kind { success, error, notImplemented };

  static MethodResult success(QVariant value = {});
  static MethodResult error(QString code, QString message, QVariant details = {});
  static MethodResult notImplemented();

  Kind kind = Kind::notImplemented;
  QVariant value;  // for success
  QString code;    // for error
  QString message;
  QVariant details;
};

// A named channel between the application and the program that hosts it. The host installs one
// handler; the application invokes methods by name. The handler runs on the UI thread. A plain
// handler returns its answer; an asynchronous one completes a task with it (for work that awaits
// a store). Either way every call is answered exactly once.
//
// Thread: create, use and destroy on the UI thread.
class MethodChannel : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<MethodResult(const QString& method, const QVariant& arguments)>;
  // The task must not depend on the handler object staying alive: a coroutine lambda's captures
  // dangle once the handler is replaced. Forward to a coroutine that takes its state by value.
  using AsyncHandler = std::function<QCoro::Task<MethodResult>(QString method, QVariant arguments)>;

  explicit MethodChannel(QString name, QObject* parent = nullptr);

  const QString& name() const { return name_; }

  // Each replaces the handler of either kind; an empty function removes it.
  void setMethodCallHandler(Handler handler);
  void setAsyncMethodCallHandler(AsyncHandler handler);

  // Calls `method` with `arguments` and completes with the success value. Throws
  // PlatformException for an error answer and MissingPluginException when the method is not
  // implemented or no handler is installed.
  QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {});

 private:
  QString name_;
  Handler handler_;
  AsyncHandler asyncHandler_;
};

}  // namespace tavrine

Q_DECLARE_METATYPE(tavrine::ChannelMap)

#endif  // TAVRINE_PLATFORM_METHOD_CHANNEL_H_
