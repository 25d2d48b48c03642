// Native file dialogs for callers on worker threads: the dialog is shown on the main thread and
// the caller waits for its answer.
#include <thread>
#include <utility>

#include "shell/shell_internal.h"

namespace lh::shell::internal {

namespace {

// Owned by the signal connection; its shared_ptr keeps the wait alive while the dialog is open.
struct ResponseData {
  std::shared_ptr<DialogWait> wait;
};

// Any response but ACCEPT, such as Cancel, ends the wait with an empty path, which is a successful
// result and not an error.
void OnResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* response_data = static_cast<ResponseData*>(data);
  std::string path;
  if (response == GTK_RESPONSE_ACCEPT) {
    char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (chosen != nullptr) {
      path = chosen;
      g_free(chosen);
    }
  }
  // A copy of its own, since the unref below can free response_data. Clearing native keeps
  // ReleaseDialogs from destroying this dialog a second time.
  auto wait = response_data->wait;
  wait->native = nullptr;
  wait->Finish(std::move(path));
  // Drops the dialog's last reference (and with it this handler's data).
  g_object_unref(dialog);
}

void DeleteResponseData(gpointer data, GClosure*) { delete static_cast<ResponseData*>(data); }

// Returns as soon as the dialog is shown; the answer comes through OnResponse. If the window went
// away while this call was queued, the wait is finished at once so the worker does not block
// forever.
void ShowOnMain(const std::shared_ptr<ShellState>& state, const std::shared_ptr<DialogWait>& wait,
                GtkFileChooserAction action, const api::DialogOptions& options) {
  if (state->closing || state->window == nullptr) {
    wait->Finish(std::string());
    return;
  }
  const char* accept = action == GTK_FILE_CHOOSER_ACTION_SAVE            ? "_Save"
                       : action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER ? "_Select"
                                                                         : "_Open";
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      options.title.c_str(), GTK_WINDOW(state->window), action, accept, "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  if (!options.default_directory.empty()) {
    gtk_file_chooser_set_current_folder(chooser, options.default_directory.c_str());
  }
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!options.default_filename.empty()) {
      gtk_file_chooser_set_current_name(chooser, options.default_filename.c_str());
    }
  }
  for (const auto& f : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.display_name.c_str());
    for (const auto& pattern : f.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
  // Holds the reference from gtk_file_chooser_native_new until OnResponse or ReleaseDialogs drops
  // it.
  wait->native = native;
  g_signal_connect_data(native, "response", G_CALLBACK(OnResponse), new ResponseData{wait},
                        DeleteResponseData, GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace

// The first result wins. A dialog released at shutdown may be finished again by a late ShowOnMain,
// which changes nothing.
void DialogWait::Finish(Result<std::string> r) {
  std::lock_guard<std::mutex> lock(mu);
  if (done) return;
  result = std::move(r);
  done = true;
  cv.notify_all();
}

Result<std::string> GtkShellContext::ShowDialog(GtkFileChooserAction action,
                                                const api::DialogOptions& options) {
  if (std::this_thread::get_id() == state_->main_thread) {
    // Waiting here would stop the very loop that shows the dialog.
    return Fail(ErrorCode::kInternal, "dialogs cannot be opened from the main thread");
  }
  auto wait = std::make_shared<DialogWait>();
  {
    // Checking closing and registering under one lock leaves no gap: OnDestroy sets closing before
    // ReleaseDialogs takes this lock, so a wait is either in its copy of the list or turned away
    // here.
    std::lock_guard<std::mutex> lock(state_->dialogs_mu);
    if (state_->closing) return std::string();
    state_->dialogs.push_back(wait);
  }
  auto state = state_;
  RunOnMain([state, wait, action, options] { ShowOnMain(state, wait, action, options); });
  Result<std::string> result = std::string();
  {
    std::unique_lock<std::mutex> lock(wait->mu);
    // The predicate covers spurious wake-ups and a Finish that came before the wait began.
    wait->cv.wait(lock, [&] { return wait->done; });
    result = wait->result;
  }
  std::lock_guard<std::mutex> lock(state_->dialogs_mu);
  std::erase(state_->dialogs, wait);
  return result;
}

Result<std::string> GtkShellContext::OpenFileDialog(const api::DialogOptions& options) {
  return ShowDialog(GTK_FILE_CHOOSER_ACTION_OPEN, options);
}

Result<std::string> GtkShellContext::OpenDirectoryDialog(const api::DialogOptions& options) {
  return ShowDialog(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, options);
}

Result<std::string> GtkShellContext::SaveFileDialog(const api::DialogOptions& options) {
  return ShowDialog(GTK_FILE_CHOOSER_ACTION_SAVE, options);
}

// Runs when the window is destroyed and again after the main loop; the second pass finds native
// null and finished waits unchanged.
void ReleaseDialogs(ShellState& state) {
  std::vector<std::shared_ptr<DialogWait>> waits;
  {
    std::lock_guard<std::mutex> lock(state.dialogs_mu);
    // Works on a copy so that dialogs_mu is free while dialogs are destroyed and woken callers
    // take it to remove their entries.
    waits = state.dialogs;
  }
  for (const auto& wait : waits) {
    if (wait->native != nullptr) {
      GtkFileChooserNative* native = wait->native;
      wait->native = nullptr;
      // Disconnected first so OnResponse cannot drop the same reference; this also frees the
      // ResponseData.
      g_signal_handlers_disconnect_matched(native, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                           reinterpret_cast<gpointer>(OnResponse), nullptr);
      gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(native));
      // Destroying a native dialog does not release the caller's reference.
      g_object_unref(native);
    }
    // Also reached when native is null, as for a dialog still queued for the main thread, whose
    // caller is already waiting.
    wait->Finish(std::string());
  }
}

}  // namespace lh::shell::internal
