#pragma once
// The address of a station's KISS TCP server, as "HOST:PORT" on the command
// line and in the status line. An IPv6 literal is written in brackets,
// "[::1]:8001".

#include <optional>
#include <string>

namespace orvilex {

struct ListenAddress {
  std::string Host;  // a name or an address literal, without brackets
  int Port = 0;      // 1..65535

  // "HOST:PORT", with brackets around a host that holds ':'.
  std::string Text() const;
};

// The default server: a modem or decoder on this machine.
constexpr char kDefaultKissHost[] = "127.0.0.1";
constexpr int kDefaultKissPort = 8001;

// HOST:PORT with a non-empty host (no blanks or control characters; one
// with ':' in brackets) and a decimal port 1..65535; nothing otherwise.
std::optional<ListenAddress> ParseListenAddress(const std::string& text);
// A port number 1..65535 written in decimal digits only; nothing otherwise.
std::optional<int> ParsePort(const std::string& text);
// A host name or literal that can be looked up: not empty, no blanks or
// control characters.
bool IsPlausibleHost(const std::string& host);

}  // namespace orvilex
