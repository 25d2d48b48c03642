// Jira issue and Confluence page previews for links to an Atlassian cloud site, read through the
// site's REST API with the user's e-mail and one API token per product (Basic authentication).
//
// The request always goes to "https://<site label>.atlassian.net" (or the test hook's origin),
// built from the label the link pattern captured, never to the host as pasted, so a link such as
// ".../browse/AB-1@evil.example" still asks the site itself. The credentials travel only in the
// Authorization header and never appear in an error text or a log line. One request per preview,
// at most 10 s. The patterns are compiled once and only read: safe from several threads.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/context.h"
#include "common/error.h"
#include "common/json.h"
#include "previews/endpoints.h"

namespace lh::previews {

// AtlassianAPI.FetchPreview's result.
struct LinkPreview {
  std::string type;        // "jira" or "confluence"
  std::string title;       // Jira: "<key>: <summary>"; Confluence: the page title
  std::string subtitle;    // Jira: the project key; Confluence: the space name
  std::string status;      // Jira only; left out when empty
  std::string issue_type;  // Jira only; left out when empty
  std::string url;         // the link as given

  static constexpr std::string_view kTsName = "LinkPreview";
  static constexpr std::string_view kTsFields =
      "{ type: string; title: string; subtitle: string; status?: string; issueType?: string; "
      "url: string }";
};
// {"type", "title", "subtitle", "status"?, "issueType"?, "url"}.
OrderedJson ToJson(const LinkPreview& preview);

struct AtlassianLink {
  std::string kind;  // "confluence" or "jira"
  std::string site;  // the site label: "acme" of acme.atlassian.net
  std::string id;    // the page id or the issue key
};
// Tries the Confluence page pattern ("http(s)://<site>.atlassian.net/wiki/spaces/<space>/pages/
// <digits>...") and then the Jira issue pattern ("http(s)://<site>.atlassian.net/browse/
// <KEY-123>..."), both anchored at the start. Issue keys are upper case. nullopt: not recognised.
std::optional<AtlassianLink> DetectAtlassianLink(std::string_view url);

inline constexpr std::chrono::milliseconds kAtlassianRequestLimit{10000};

class AtlassianClient {
 public:
  explicit AtlassianClient(Endpoints endpoints = {}) : endpoints_(std::move(endpoints)) {}

  // The REST address a recognised link is previewed from:
  // "<origin>/rest/api/3/issue/<key>?fields=summary,status,issuetype,project" or
  // "<origin>/wiki/rest/api/content/<id>?expand=space".
  std::string RequestAddress(const AtlassianLink& link) const;

  // The preview of a Jira or Confluence link. Errors (their messages reach the page):
  // "not a recognized Confluence or Jira link", the credentials messages of each product
  // (checked before any request), "authentication failed — check your Atlassian email and API
  // token in Settings" (401, 403), "not found — check the link and your account's access" (404),
  // "Atlassian API returned status %d", "parse Jira response: %w", "parse Confluence response:
  // %w", and transport failures and time-outs as HttpGet reports them.
  Result<LinkPreview> FetchPreview(const Context& ctx, const std::string& email,
                                   const std::string& jira_token,
                                   const std::string& confluence_token,
                                   const std::string& url) const;

  void SetRequestLimitForTesting(std::chrono::milliseconds limit) { request_limit_ = limit; }

 private:
  Endpoints endpoints_;
  std::chrono::milliseconds request_limit_ = kAtlassianRequestLimit;
};

// AtlassianAPI.FetchPreview: reads the settings file afresh (its read or parse error is
// returned) and previews the link with its e-mail and tokens, under a context that is never
// cancelled.
Result<LinkPreview> FetchAtlassianPreviewWithSettings(const AtlassianClient& client,
                                                      const std::string& url);

}  // namespace lh::previews
