#ifndef TAVRINE_SERVICES_BACKGROUND_TASK_H_
#define TAVRINE_SERVICES_BACKGROUND_TASK_H_

#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "velmarq/base/models.h"

namespace tavrine {

// Resumes the awaiting coroutine from the event queue of `context`'s thread. Everything posted
// to that queue before the co_await is handled first, so awaiting this drains earlier reports.
class QueuedResume {
 public:
  explicit QueuedResume(QObject* context) : context_(context) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> awaiting) {
    QMetaObject::invokeMethod(
        context_, [awaiting]() { awaiting.resume(); }, Qt::QueuedConnection);
  }
  void await_resume() const noexcept {}

 private:
  QObject* context_;
};

// Deletes a QObject from the event loop of its thread.
struct DeleteLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};

// Runs a blocking core operation on a thread of the global QThreadPool and completes on the
// calling thread (the UI thread).
//
// `work` receives a progress callback that it may call from its own thread; each report is
// queued to the calling thread and handed to `onProgress` there, in the order made. The task
// completes only after every report has reached `onProgress`: first all reports, then the result.
// An exception thrown by `work` is rethrown to the awaiting coroutine after those reports.
//
// REQUIRES: the calling thread runs a Qt event loop while the task is awaited.
template <typename Result>
QCoro::Task<Result> runInBackground(
    std::function<Result(const velmarq::ProgressCallback& report)> work,
    velmarq::ProgressCallback onProgress = {}) {
  // The relay belongs to the calling thread. This coroutine is resumed from one of the relay's
  // own queued calls and may finish inside it, so the relay is deleted later from the event loop
  // rather than with the coroutine frame. Every report is drained before that resumption, so no
  // queued report can outlive `onProgress`.
  std::unique_ptr<QObject, DeleteLater> relayOwner(new QObject);
  QObject& relay = *relayOwner;
  const velmarq::ProgressCallback* deliver = &onProgress;
  velmarq::ProgressCallback report = [&relay, deliver](const velmarq::OperationProgress& progress) {
    if (!*deliver)
      return;
    QMetaObject::invokeMethod(
        &relay, [deliver, progress]() { (*deliver)(progress); }, Qt::QueuedConnection);
  };

  std::exception_ptr failure;
  if constexpr (std::is_void_v<Result>) {
    co_await QtConcurrent::run([&work, &report, &failure]() {
      try {
        work(report);
      } catch (...) {
        failure = std::current_exception();
      }
    });
    co_await QueuedResume(&relay);
    if (failure)
      std::rethrow_exception(failure);
  } else {
    std::optional<Result> result;
    co_await QtConcurrent::run([&work, &report, &failure, &result]() {
      try {
        result.emplace(work(report));
      } catch (...) {
        failure = std::current_exception();
      }
    });
    co_await QueuedResume(&relay);
    if (failure)
      std::rethrow_exception(failure);
    co_return std::move(*result);
  }
}

// The same for work that reports no progress.
template <typename Result>
QCoro::Task<Result> runInBackground(std::function<Result()> work) {
  return runInBackground<Result>(
      [work = std::move(work)](const velmarq::ProgressCallback&) { return work(); });
}

}  // namespace tavrine

#endif  // TAVRINE_SERVICES_BACKGROUND_TASK_H_
