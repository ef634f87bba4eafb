#pragma once

#include <string>

namespace yq {

// Makes sure DIR/cert.pem and DIR/key.pem hold a usable self-signed certificate for 127.0.0.1 and
// localhost (generated when missing, unreadable, mismatched or near expiry). The key file is owner-only.
bool ensureCertificate(const std::string &dir, std::string &error, bool &generated);

} // namespace yq
