#pragma once
// Why a PEM file (a certificate, a key, a list of authorities) could not be
// used, in words a person can act on: the system's reason when the file
// cannot be opened, else what OpenSSL found wrong in it. Asio alone says
// only "asio.ssl error" for most of these.
#include <openssl/err.h>
#include <sys/stat.h>

#include <boost/system/error_code.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace zepo::net {

// `kind`: what the file should hold, e.g. "private key".
inline std::string tlsFileCause(const std::string& path, const boost::system::error_code& ec, const char* kind) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (std::FILE* f = std::fopen(path.c_str(), "r"))
    std::fclose(f);
  else
    return std::strerror(errno);
  // It opens: the content is at fault.
  const char* r = ec.value() != 0 ? ERR_reason_error_string(static_cast<unsigned long>(ec.value())) : nullptr;
  std::string why = std::string("not a PEM ") + kind;
  if (r && *r) why += std::string(" (") + r + ")";
  return why;
}

}  // namespace zepo::net
