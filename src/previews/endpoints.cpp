/*
 * Picks the base addresses for preview requests: built-in defaults, which non-empty environment
 * variables can replace.
 */
#include "previews/endpoints.h"

#include <cstdlib>

#include "common/log.h"

namespace lh::previews {

Endpoints Endpoints::FromEnvironment() {
  Endpoints e;
  if (const char* v = std::getenv(kSlackAPIBaseVariable); v != nullptr && *v != '\0') {
    e.slack_api_base = v;
    Log(std::string("previews: Slack requests go to ") + v + " (" + kSlackAPIBaseVariable + ")");
  }
  if (const char* v = std::getenv(kAtlassianOriginVariable); v != nullptr && *v != '\0') {
    e.atlassian_origin = v;
    // RequestAddress appends paths that begin with "/", so a trailing one here would be doubled.
    // The Slack base is kept as given, because method names are appended straight to it.
    while (!e.atlassian_origin.empty() && e.atlassian_origin.back() == '/') {
      e.atlassian_origin.pop_back();
    }
    Log(std::string("previews: Jira and Confluence requests go to ") + e.atlassian_origin + " (" +
        kAtlassianOriginVariable + ")");
  }
  return e;
}

std::string Endpoints::AtlassianOrigin(const std::string& site) const {
  if (!atlassian_origin.empty()) return atlassian_origin;
  return "https://" + site + "." + kAtlassianCloudDomain;
}

}  // namespace lh::previews
