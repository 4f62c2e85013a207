// The download library, loaded the first time an update needs it: the window's start
// does not pay for it and the TLS, LDAP and SSH libraries it brings.
#pragma once

#include <curl/curl.h>

#include "base/result.h"

namespace qv::updater {

struct CurlLibrary {
  CURL* (*easy_init)() = nullptr;
  void (*easy_cleanup)(CURL*) = nullptr;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easy_perform)(CURL*) = nullptr;
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
  const char* (*easy_strerror)(CURLcode) = nullptr;
};

// Loaded and initialised once for the process; the same answer on every call.
base::Result<const CurlLibrary*> curl_library();

}  // namespace qv::updater
