#pragma once
#include <QString>

namespace qv::web {

// Every outside address the program knows, in one place. All are https; the pages are
// neutral placeholders of the product's own site.

// The page the reachability watcher requests (any reliable, neutral page).
inline const QString kProbeUrl = QStringLiteral("https://example.com/");

// The Help and Share menu's links.
inline const QString kWebSiteUrl = QStringLiteral("https://quenvale.example.org/");
inline const QString kForumUrl = QStringLiteral("https://quenvale.example.org/forum");
inline const QString kFacebookUrl = QStringLiteral("https://quenvale.example.org/social/facebook");
inline const QString kTwitterUrl = QStringLiteral("https://quenvale.example.org/social/twitter");
inline const QString kLinkedinUrl = QStringLiteral("https://quenvale.example.org/social/linkedin");

// The three web tabs below the schema browser ("Donate", "Books", "General").
inline const QString kDonatePageUrl = QStringLiteral("https://quenvale.example.org/donate");
inline const QString kBooksPageUrl = QStringLiteral("https://quenvale.example.org/books");
inline const QString kGeneralPageUrl = QStringLiteral("https://quenvale.example.org/news");

} // namespace qv::web
