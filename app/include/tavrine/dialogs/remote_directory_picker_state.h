#ifndef TAVRINE_DIALOGS_REMOTE_DIRECTORY_PICKER_STATE_H_
#define TAVRINE_DIALOGS_REMOTE_DIRECTORY_PICKER_STATE_H_

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "tavrine/agent/agent_records.h"

namespace tavrine {

class AgentClient;

// The message shown when a folder could not be listed and the top level is shown instead.
inline constexpr char kSavedDirectoryUnavailable[] =
    "The saved directory is unavailable. Choose a folder.";

// The state of the remote folder browser: the listing on show, whether a listing is being
// requested, and the message above the list. The widgets draw it after every changed().
//
// The state owns the client. Each load holds a share of it, so a request still under way when
// the state is destroyed keeps its client until the answer arrives; that answer then changes
// nothing.
//
// Thread: the UI thread.
class RemoteDirectoryPickerState : public QObject {
  Q_OBJECT

 public:
  // Starts loading (loading() is true) with no listing and no message; the owner starts the
  // first load().
  explicit RemoteDirectoryPickerState(std::unique_ptr<AgentClient> client,
                                      QObject* parent = nullptr);
  ~RemoteDirectoryPickerState() override;

  // The listing on show, or none before the first listing arrived.
  const std::optional<AgentDirectoryListing>& listing() const { return listing_; }
  bool loading() const { return loading_; }
  // The message on show above the list, or none.
  const std::optional<QString>& error() const { return error_; }

  // The current path of the listing on show: what "Use this folder" picks. None before the first
  // listing and at the top level, which cannot be picked.
  std::optional<QString> currentPath() const;
  // "Up" is available: a listing with a current path is on show and no load runs.
  bool canGoUp() const;
  // Where "Up" leads: the parent of the listing on show, or none for the top level.
  std::optional<QString> parentPath() const;

  // Shows the listing of `path`, or of the top level for none. The listing on show stays until
  // the new one arrives. When `path` cannot be listed the top level is shown with
  // kSavedDirectoryUnavailable; when the top level cannot be listed either, the message is that
  // failure's text and the listing on show stays.
  // REQUIRES: no other load runs (the widgets offer no way to start one while loading()).
  QCoro::Task<void> load(std::optional<QString> path);

 signals:
  void changed();

 private:
  std::shared_ptr<AgentClient> client_;
  std::optional<AgentDirectoryListing> listing_;
  bool loading_ = true;
  std::optional<QString> error_;
};

}  // namespace tavrine

#endif  // TAVRINE_DIALOGS_REMOTE_DIRECTORY_PICKER_STATE_H_
