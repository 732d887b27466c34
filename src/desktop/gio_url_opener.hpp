#pragma once
// The real URL opener: GIO's default handler for the address's scheme, launched as a process of its
// own (never through a shell). Thread-safe.
#include "desktop/external_url.hpp"

namespace vlz::desktop {

UrlOpener gio_url_opener();

}  // namespace vlz::desktop
