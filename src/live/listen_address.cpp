/*
 * Reads and writes "HOST:PORT". Parsing separates the two parts at the closing bracket or at the
 * single colon, then lets ParsePort and IsPlausibleHost judge them; Text puts the brackets back.
 */
#include "live/listen_address.h"

namespace orvilex {

std::string ListenAddress::Text() const {
  const std::string host = Host.find(':') != std::string::npos ? "[" + Host + "]" : Host;
  return host + ":" + std::to_string(Port);
}

std::optional<int> ParsePort(const std::string& text) {
  // Five digits at most keep the number at 99999 or below, so the int cannot overflow before the
  // range check.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

bool IsPlausibleHost(const std::string& host) {
  if (host.empty()) return false;
  for (char c : host) {
    // Unsigned, so that bytes from 0x80 up do not compare as negative and get refused as control
    // characters.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= ' ' || u == 0x7F) return false;
  }
  return true;
}

std::optional<ListenAddress> ParseListenAddress(const std::string& text) {
  std::string host;
  std::string port;
  if (!text.empty() && text[0] == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return std::nullopt;
    }
    // For "[::1]:8001" close is 4: the host is "::1" and the port text starts at index 6.
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    const std::size_t colon = text.find(':');
    // A host with ':' must be in brackets, or its port could not be told apart.
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) {
      return std::nullopt;
    }
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  const std::optional<int> number = ParsePort(port);
  if (!number || !IsPlausibleHost(host)) return std::nullopt;
  return ListenAddress{host, *number};
}

}  // namespace orvilex
