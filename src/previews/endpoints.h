// Where the preview clients send their requests. The real services by default; the test hooks
// LARKHAVEN_SLACK_API_BASE and LARKHAVEN_ATLASSIAN_ORIGIN (docs/test-hooks.md) point them at
// loopback fakes. The hooks are read once, at start-up, by FromEnvironment.
#pragma once

#include <string>

namespace lh::previews {

// The message-link domain of Slack workspaces and the Web API base address.
inline constexpr char kSlackWebDomain[] = "slack.com";
inline constexpr char kSlackAPIBase[] = "https://slack.com/api/";
// The cloud domain of Atlassian sites; a site's host is "<label>." + this.
inline constexpr char kAtlassianCloudDomain[] = "atlassian.net";

inline constexpr char kSlackAPIBaseVariable[] = "LARKHAVEN_SLACK_API_BASE";
inline constexpr char kAtlassianOriginVariable[] = "LARKHAVEN_ATLASSIAN_ORIGIN";

struct Endpoints {
  // Method names are appended directly: "https://slack.com/api/" + "users.info".
  std::string slack_api_base = kSlackAPIBase;
  // Empty: "https://<site label>.atlassian.net". Otherwise this scheme and host (no trailing
  // "/") replace it for every site; paths and queries stay the same.
  std::string atlassian_origin;

  // The defaults with each hook applied when its variable is set and not empty. Logs one line per
  // hook in effect, so that a hook left set by accident is visible.
  static Endpoints FromEnvironment();

  // "https://<site>.atlassian.net" or the hook's origin.
  std::string AtlassianOrigin(const std::string& site) const;
};

}  // namespace lh::previews
