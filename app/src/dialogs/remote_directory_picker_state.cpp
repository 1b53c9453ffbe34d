/*
 * Keeps the picker's navigation state: the last listing from the agent, whether a load is running,
 * and an error text. Listings are fetched through the agent client. load marks the state as
 * loading and emits changed. It then asks for the folder, falling back to the top level when a
 * named folder cannot be listed. Finally it stores the outcome and emits changed again. An empty
 * path means the top level on both sides of the QString and std::string conversion.
 */
#include "tavrine/dialogs/remote_directory_picker_state.h"

#include <QPointer>

#include <exception>
#include <string>
#include <utility>

#include "tavrine/agent/agent_client.h"

namespace tavrine {

namespace {

std::optional<std::string> toAgentPath(const std::optional<QString>& path) {
  if (!path)
    return std::nullopt;
  return path->toStdString();
}

std::optional<QString> fromAgentPath(const std::optional<std::string>& path) {
  if (!path)
    return std::nullopt;
  return QString::fromStdString(*path);
}

}  // namespace

RemoteDirectoryPickerState::RemoteDirectoryPickerState(std::unique_ptr<AgentClient> client,
                                                       QObject* parent)
    : QObject(parent), client_(std::move(client)) {}

RemoteDirectoryPickerState::~RemoteDirectoryPickerState() = default;

std::optional<QString> RemoteDirectoryPickerState::currentPath() const {
  if (!listing_)
    return std::nullopt;
  return fromAgentPath(listing_->currentPath);
}

bool RemoteDirectoryPickerState::canGoUp() const {
  // Going up needs a current path and no load in progress.
  return !loading_ && currentPath().has_value();
}

std::optional<QString> RemoteDirectoryPickerState::parentPath() const {
  if (!listing_)
    return std::nullopt;
  return fromAgentPath(listing_->parentPath);
}

QCoro::Task<void> RemoteDirectoryPickerState::load(std::optional<QString> path) {
  QPointer<RemoteDirectoryPickerState> self(this);
  // This load's share of the client keeps it alive until its requests are answered, even when
  // the state is destroyed meanwhile.
  std::shared_ptr<AgentClient> client = client_;
  loading_ = true;
  error_.reset();
  emit changed();

  std::optional<AgentDirectoryListing> listing;
  std::optional<QString> failure;
  try {
    listing = co_await client->listDirectories(toAgentPath(path));
  } catch (const std::exception& error) {
    failure = QString::fromStdString(error.what());
  }
  // The state may have been destroyed during the wait; then nothing of it is touched.
  if (!self)
    co_return;

  // Example: a saved folder that cannot be listed leads to the top level. If that works, the
  // saved-folder notice becomes the error. If it throws, its own error text is shown instead.
  if (!listing && path) {
    // The folder is gone or refused: offer the top level instead.
    failure.reset();
    try {
      listing = co_await client->listDirectories(std::nullopt);
    } catch (const std::exception& error) {
      failure = QString::fromStdString(error.what());
    }
    if (!self)
      co_return;
    if (listing)
      error_ = QString::fromLatin1(kSavedDirectoryUnavailable);
  }

  // A failed load keeps the previous listing on show.
  if (listing)
    listing_ = std::move(listing);
  if (failure)
    error_ = failure;
  loading_ = false;
  emit changed();
}

}  // namespace tavrine
