// The settings record loaded at start-up, shared by the backup operations and the migration run,
// with a mutex around it. A change goes to the record in memory and, through settings::Update,
// to the file: only the changed field is written, so keys that other code saved to the file since
// start-up (tokens, view preferences) survive.
#pragma once

#include <functional>
#include <mutex>

#include "common/error.h"
#include "common/fs.h"
#include "settings/settings.h"

namespace lh::migration {

class SharedSettings {
 public:
  explicit SharedSettings(settings::Config config) : config_(std::move(config)) {}

  // A copy of the record as it stands.
  settings::Config Get() const {
    std::lock_guard<std::mutex> lock(mu_);
    return config_;
  }

  // Applies change to the record in memory (always) and to the settings file (load, change,
  // save under the settings lock). Returns the file's load or save error; the record in memory
  // keeps the change either way, so the running program goes on with it.
  Status Update(const std::function<void(settings::Config&)>& change, Fs& fs = RealFs()) {
    std::lock_guard<std::mutex> lock(mu_);
    change(config_);
    return settings::Update(change, fs);
  }

 private:
  mutable std::mutex mu_;
  settings::Config config_;
};

}  // namespace lh::migration
