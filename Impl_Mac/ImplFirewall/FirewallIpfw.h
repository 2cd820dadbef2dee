// The kernel packet filter driven by ipfw and sysctl: its switch, allow and deny rules for a
// port, and its rule list as a policy document; with the exported helpers that build a rule,
// add it, and free a rule number by moving the rules above it up by one.
#pragma once

#include <string>

#include "FirewallImpl.h"

// The text "0", appended. Always 0 (a null output is left alone).
PELUX_FIREWALL_IMPL(FirewallImpl_FreeBsd_Ipfw_GetProductVersion);
// 1 when the text after "net.inet.ip.fw.enable:" in sysctl's answer holds a "1", else 0. -1
// when sysctl cannot be run or does not name the switch.
PELUX_FIREWALL_IMPL(FirewallImpl_FreeBsd_Ipfw_IsFirewallEnabled);
// Sets the switch to the first row's FIREWALL_STATE ("0" or "1"). -32 not root; -1 for another
// text, or when sysctl cannot be run or fails. Writes no output.
PELUX_FIREWALL_IMPL(FirewallImpl_FreeBsd_Ipfw_SetFirewallState);
// Adds allow (the first row's ALLOW_STATE "1") or deny ("0") rules for the input's "Port" and
// "Protocol" (1 TCP, 16 UDP, 0 both): from any source to the input's "IP" when it is given,
// then from that address (or any) to any destination. -32 not root; -1 for a missing or
// mistyped input, an "IP" holding a blank, another ALLOW_STATE, or a rule that was not added
// (the rules added before it stay). Writes no output.
PELUX_FIREWALL_IMPL(FirewallImpl_FreeBsd_Ipfw_AllowBlockPort);
// The rule list as the policy document: per rule its number, "Port", the text after "from",
// the protocol and whether it allows. -32 not root; -1 when ipfw cannot be run or a line has
// no action, no protocol word or no "from" with a text after it.
PELUX_FIREWALL_IMPL(FirewallImpl_FreeBsd_Ipfw_GetFirewallPolicy);

extern "C" {

// Builds "allow"/"deny", the protocol word ("tcp" 1, "udp" 16, both 0), "from" the source,
// "to" the destination (each "any" when empty) and the port, and adds it. -32 not root or when
// the rule was not added; -1 for another protocol.
PELUX_API int FirewallImpl_FreeBsd_Ipfw_AddRule(int allow, int protocol, const std::wstring& from,
                                                const std::wstring& to, int port);
// Adds the rule's words with "ipfw add" (twice, "tcp" and then "udp" in place of its last "xxx"
// word), after moving a first listed rule numbered 1 or less out of the way. -32 not root; -1
// when the list is empty, a command cannot be run or fails.
PELUX_API int FirewallImpl_FreeBsd_Ipfw_AddRuleString(const std::wstring& ruleText);
// Frees rule number `number`: the run of occupied numbers starting there moves up by one, the
// highest first, each of its rules re-added under the next number before its own number is
// deleted. 0 also when the number is free. -32 not root; -1 when the run reaches 65535 (the
// default rule; nothing moved then), or a command cannot be run or fails (the moves made so
// far stay).
PELUX_API int FirewallImpl_FreeBsd_Ipfw_OpenRuleSlot(int number);

}  // extern "C"
