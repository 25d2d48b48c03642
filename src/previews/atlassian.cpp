/*
 * Turns a pasted Jira or Confluence link into a small preview record. The link is matched against
 * two patterns, which yield the product, the site label and the id; these choose the token, the
 * REST address and the reader for the answer. Credentials are checked before the network is used,
 * and every failure comes back as an error whose text is meant for the user. The only shared state
 * is the pair of compiled patterns.
 */
#include "previews/atlassian.h"

#include <re2/re2.h>

#include "common/crypto.h"
#include "previews/http.h"
#include "previews/response.h"
#include "settings/settings.h"

namespace lh::previews {

namespace {

// Compiled once, on first use, and only read afterwards.
struct AtlassianPatterns {
  // Must stay declared before the two patterns, since members are initialised in order of
  // declaration and both are built from it. The label group admits no dot, slash or "@", so the
  // captured site is a single host label. Group 1 is the site and group 2 the id.
  std::string host =
      std::string("^https?://([A-Za-z0-9-]+)\\.") + RE2::QuoteMeta(kAtlassianCloudDomain);
  RE2 confluence{host + "/wiki/spaces/[^/]+/pages/(\\d+)"};
  RE2 jira{host + "/browse/([A-Z][A-Z0-9]*-\\d+)"};
};

const AtlassianPatterns& Patterns() {
  static const AtlassianPatterns patterns;
  return patterns;
}

// authedGet: the body of a successful answer.
Result<std::string> AuthedGet(const Context& ctx, const std::string& email,
                              const std::string& token, const std::string& address,
                              std::chrono::milliseconds limit) {
  // Basic authentication sends the base64 form of "email:token" in a header, which keeps both out
  // of the address and so out of messages that quote it.
  HttpRequest request{.url = address,
                      .headers = {{"Authorization", "Basic " + Base64Encode(email + ":" + token)},
                                  {"Accept", "application/json"}},
                      .timeout = limit};
  LH_ASSIGN_OR_RETURN(HttpResponse response, HttpGet(ctx, request));
  if (response.status == 401 || response.status == 403) {
    return Fail(ErrorCode::kHttp,
                "authentication failed — check your Atlassian email and API token in Settings");
  }
  if (response.status == 404) {
    return Fail(ErrorCode::kNotFound, "not found — check the link and your account's access");
  }
  // HttpGet does not follow redirects, so a 302 gets past this test and is reported as "Atlassian
  // API returned status 302".
  if (response.status < 300) return std::move(response.body);
  return Fail(ErrorCode::kHttp, "Atlassian API returned status " + std::to_string(response.status));
}

// Gathers key and summary in locals and joins them at the end: "AB-12" and "Fix login" give the
// title "AB-12: Fix login". The first read that reports an error ends the parse. The url is left
// for FetchPreview to fill in.
Result<LinkPreview> ReadJira(std::string_view body) {
  LH_ASSIGN_OR_RETURN(Json json, ParseObjectBody(body));
  LinkPreview p;
  p.type = "jira";
  std::string key, summary;
  Reader r(json);
  LH_RETURN_IF_ERROR(r.Text("key", &key));
  LH_RETURN_IF_ERROR(ReadObject(r, "fields", [&](const Reader& f) -> Status {
    LH_RETURN_IF_ERROR(f.Text("summary", &summary));
    // Builds a callback that reads "name" into the given field, because status and issue type have
    // the same shape.
    auto name = [](std::string* out) {
      return [out](const Reader& sub) { return sub.Text("name", out); };
    };
    LH_RETURN_IF_ERROR(ReadObject(f, "status", name(&p.status)));
    LH_RETURN_IF_ERROR(ReadObject(f, "issuetype", name(&p.issue_type)));
    return ReadObject(f, "project",
                      [&p](const Reader& project) { return project.Text("key", &p.subtitle); });
  }));
  p.title = key + ": " + summary;
  return p;
}

// Leaves status and issue_type empty, which makes ToJson omit both keys for a Confluence page.
Result<LinkPreview> ReadConfluence(std::string_view body) {
  LH_ASSIGN_OR_RETURN(Json json, ParseObjectBody(body));
  LinkPreview p;
  p.type = "confluence";
  Reader r(json);
  LH_RETURN_IF_ERROR(r.Text("title", &p.title));
  LH_RETURN_IF_ERROR(ReadObject(
      r, "space", [&p](const Reader& space) { return space.Text("name", &p.subtitle); }));
  return p;
}

}  // namespace

OrderedJson ToJson(const LinkPreview& p) {
  OrderedJson j = OrderedJson::object();
  j["type"] = p.type;
  j["title"] = p.title;
  j["subtitle"] = p.subtitle;
  if (!p.status.empty()) j["status"] = p.status;
  if (!p.issue_type.empty()) j["issueType"] = p.issue_type;
  j["url"] = p.url;
  return j;
}

std::optional<AtlassianLink> DetectAtlassianLink(std::string_view url) {
  const auto& p = Patterns();
  AtlassianLink link;
  if (RE2::PartialMatch(url, p.confluence, &link.site, &link.id)) {
    link.kind = "confluence";
    return link;
  }
  if (RE2::PartialMatch(url, p.jira, &link.site, &link.id)) {
    link.kind = "jira";
    return link;
  }
  return std::nullopt;
}

// Any kind other than "jira" gets the Confluence address. The id goes in unescaped, which holds
// for links from DetectAtlassianLink: their ids contain only digits, upper-case letters and a
// hyphen.
std::string AtlassianClient::RequestAddress(const AtlassianLink& link) const {
  const std::string origin = endpoints_.AtlassianOrigin(link.site);
  if (link.kind == "jira") {
    return origin + "/rest/api/3/issue/" + link.id + "?fields=summary,status,issuetype,project";
  }
  return origin + "/wiki/rest/api/content/" + link.id + "?expand=space";
}

Result<LinkPreview> AtlassianClient::FetchPreview(const Context& ctx, const std::string& email,
                                                  const std::string& jira_token,
                                                  const std::string& confluence_token,
                                                  const std::string& url) const {
  auto link = DetectAtlassianLink(url);
  if (!link) return Fail(ErrorCode::kInvalid, "not a recognized Confluence or Jira link");
  const bool jira = link->kind == "jira";
  // Each product needs the shared e-mail and its own token; a missing token for the other product
  // does not matter.
  if (jira && (email.empty() || jira_token.empty())) {
    return Fail(ErrorCode::kInvalid,
                "Jira credentials not configured — add your email and Jira API token in Settings");
  }
  if (!jira && (email.empty() || confluence_token.empty())) {
    return Fail(ErrorCode::kInvalid,
                "Confluence credentials not configured — add your email and Confluence API "
                "token in Settings");
  }
  LH_ASSIGN_OR_RETURN(std::string body, AuthedGet(ctx, email, jira ? jira_token : confluence_token,
                                                  RequestAddress(*link), request_limit_));
  auto preview = jira ? ReadJira(body) : ReadConfluence(body);
  if (!preview) {
    return Fail(preview.error().Wrap(jira ? "parse Jira response" : "parse Confluence response"));
  }
  // The readers never see the link, so it is added here exactly as the caller gave it, including
  // anything after the matched part.
  preview->url = url;
  return preview;
}

Result<LinkPreview> FetchAtlassianPreviewWithSettings(const AtlassianClient& client,
                                                      const std::string& url) {
  // A load error is returned before the link is even looked at.
  LH_ASSIGN_OR_RETURN(settings::Config config, settings::Load());
  return client.FetchPreview(Context::background(), config.atlassian_email,
                             config.atlassian_jira_token, config.atlassian_confluence_token, url);
}

}  // namespace lh::previews
