#!/usr/bin/env python3
"""Writes macOS-style texts with the content a Mac's logs and tools print, none of it secret:
`log show` (authd, TCC, securityd, loginwindow and their neighbours), /var/log/system.log (sudo,
sshd, com.apple.xpc.launchd), /var/log/install.log, `defaults read` of the system's domains,
`plutil -p` of application bundles' Info.plist, `launchctl print` of services, and Homebrew's
verbose log.

Usage: gen-mac-texts.py FOLDER [SEED]   (writes FOLDER/<class>.txt)
"""

import os
import random
import sys

R = random.Random()


def pick(items):
    return items[R.randrange(len(items))]


def hexs(n, upper=False):
    return "".join(R.choice("0123456789ABCDEF" if upper else "0123456789abcdef") for _ in range(n))


def uuid():
    return "%s-%s-4%s-%s%s-%s" % (hexs(8, True), hexs(4, True), hexs(3, True), pick("89AB"),
                                  hexs(3, True), hexs(12, True))


def b64(n):
    alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
    return "".join(R.choice(alphabet) for _ in range(n))


USERS = ["jdoe", "admin", "mchen", "s.patel", "builder", "qa"]
HOST = ["Janes-MacBook-Pro", "mac-lab-17", "build-mini-04", "MacBook-Air"]
BUNDLES = ["com.apple.Safari", "com.apple.mail", "com.microsoft.teams2", "us.zoom.xos",
           "com.google.Chrome", "com.example.agent", "com.tinyspeck.slackmacgap",
           "com.apple.Terminal", "com.apple.systempreferences", "org.mozilla.firefox",
           "com.apple.finder", "com.example.vpn.client", "com.jetbrains.intellij"]
SERVICES = ["kTCCServiceScreenCapture", "kTCCServiceAccessibility", "kTCCServiceMicrophone",
            "kTCCServiceCamera", "kTCCServiceSystemPolicyAllFiles", "kTCCServiceAppleEvents",
            "kTCCServicePostEvent", "kTCCServiceListenEvent", "kTCCServiceSystemPolicyDesktopFolder"]
RIGHTS = ["system.privilege.admin", "system.preferences", "system.login.console",
          "com.apple.Safari.show-credit-card-numbers", "system.install.apple-software",
          "system.services.systemconfiguration.network", "com.apple.ServiceManagement.daemons.modify",
          "system.preferences.security", "system.csfde.requestpassword", "config.modify.system"]


def stamp(day, second):
    return "2026-12-%02d %02d:%02d:%02d.%06d+0100" % (day, second // 3600 % 24, second // 60 % 60,
                                                     second % 60, R.randrange(1000000))


def log_show(lines):
    out = ["Filtering the log data using \"process == \\\"authd\\\" OR subsystem == \\\"com.apple.TCC\\\"\"",
           "Timestamp                       Thread     Type        Activity             PID    TTL  "]
    second = 36000
    while len(out) < lines:
        second += R.randrange(3)
        pid = R.randrange(90, 99999)
        head = "%s 0x%s   %-11s 0x%-17s %-6d %-4d " % (stamp(16, second), hexs(6),
                                                       pick(["Default", "Info", "Error", "Debug"]),
                                                       hexs(5), pid, pick([0, 0, 7, 14]))
        kind = R.randrange(12)
        bundle = pick(BUNDLES)
        if kind == 0:
            body = "authd: [com.apple.Authorization:authd] Succeeded authorizing right '%s' by client '/System/Library/CoreServices/%s' [%d] for authorization created by '/System/Library/CoreServices/%s' [%d] (3,0) (engine %d)" % (
                pick(RIGHTS), pick(["Finder.app", "loginwindow.app", "SystemUIServer.app"]), pid,
                pick(["Finder.app", "Dock.app"]), pid, R.randrange(1, 900))
        elif kind == 1:
            body = "authd: [com.apple.Authorization:authd] Validating credential %s (%d) for %s (engine %d)" % (
                pick(USERS), 501 + R.randrange(3), pick(RIGHTS), R.randrange(1, 900))
        elif kind == 2:
            body = "authd: [com.apple.Authorization:authd] Failed to authorize right '%s' by client '/usr/libexec/%s' [%d] for authorization created by '/usr/libexec/%s' [%d] (3,1) (-60005) (engine %d)" % (
                pick(RIGHTS), pick(["security_authtrampoline", "sharingd", "xpcproxy"]), pid,
                pick(["sharingd", "securityd"]), pid, R.randrange(1, 900))
        elif kind == 3:
            body = "tccd: [com.apple.TCC:access] AUTHREQ_RESULT: msgID=%d.%d, authValue=%d, authReason=%d, authVersion=1, desired_auth=0, error=(null)," % (
                pid, R.randrange(9), pick([0, 2, 2, 3]), pick([2, 4, 5]))
        elif kind == 4:
            body = "tccd: [com.apple.TCC:access] AUTHREQ_SUBJECT: msgID=%d.%d, subject=%s," % (pid, R.randrange(9), bundle)
        elif kind == 5:
            body = "tccd: [com.apple.TCC:access] AUTHREQ_ATTRIBUTION: msgID=%d.%d, attribution={accessing={TCCDProcess: identifier=%s, pid=%d, auid=501, euid=501, binary_path=/Applications/%s.app/Contents/MacOS/%s}, requesting={TCCDProcess: identifier=com.apple.sandboxd, pid=%d, auid=0, euid=0, binary_path=/usr/libexec/sandboxd}, }," % (
                pid, R.randrange(9), bundle, pid, bundle.split(".")[-1], bundle.split(".")[-1], R.randrange(100, 999))
        elif kind == 6:
            body = "tccd: [com.apple.TCC:access] Handling access request to %s, from Sub:{%s}Resp:{<TCCDProcess: identifier=%s, pid=%d, auid=501, euid=501, responsible_path=/Applications/X.app/Contents/MacOS/X, binary_path=/Applications/X.app/Contents/MacOS/X>}, ReqResult(Auth Right: Unknown (None), promptType: 1,DB Action:None, UpdateVerifierData)" % (
                pick(SERVICES), bundle, bundle, pid)
        elif kind == 7:
            body = "securityd: [com.apple.securityd:security_exception] MacOS error: -%d" % pick([25300, 67808, 25293, 2070])
        elif kind == 8:
            body = "securityd: [com.apple.securityd:SecError] AppleKeyStore: operation failed (pid: %d sel: %d ret: e00002c2 '-536870206'; 'user: %d')" % (
                pid, R.randrange(5, 40), 501)
        elif kind == 9:
            body = "loginwindow: [com.apple.loginwindow.logging:Standard] -[LoginWindowController %s] | %s" % (
                pick(["loginSuccess", "screenLockStatusChanged:", "userSwitchComplete", "awakeFromNib"]),
                pick(["Login Window - Returning from performLogin", "screen is locked", "about to call: AutoUnlockSessionSetupDone",
                      "Authentication succeeded for user " + pick(USERS), "-[SessionAgentNotificationCenter sendBSDNotification:forUserID:] | sending BSD notification for: com.apple.sessionagent.screenIsUnlocked"]))
        elif kind == 10:
            body = "securityd: [com.apple.securityd:integrity] %s" % pick([
                "Keychain %s/Library/Keychains/login.keychain-db is locked" % ("/Users/" + pick(USERS)),
                "session 0x186a0 created, uid:501 sessionId:%d" % R.randrange(100000, 200000),
                "security session = 100000, uid 501, attributes 0x8230",
                "SecTrustEvaluateIfNecessary: Trust evaluate failure: [leaf SSLHostname]"])
        else:
            body = "%s: [%s:%s] %s" % (pick(["trustd", "opendirectoryd", "coreauthd", "kernel"]),
                                      pick(["com.apple.securityd", "com.apple.opendirectoryd", "com.apple.LocalAuthentication"]),
                                      pick(["trust", "auth", "session", "default"]),
                                      pick(["ODRecordVerifyPassword completed", "LAContext[%d:%d] evaluatePolicy:2 options:{1000 = 1;} reply:" % (pid, R.randrange(99)),
                                            "Session-auth of /Users/%s succeeded" % pick(USERS),
                                            "PAM: authentication thread started", "sandbox: %s(%d) deny(1) file-read-data /Library/Preferences/com.apple.security.plist" % (bundle.split('.')[-1], pid)]))
        out.append(head + body)
    return out


def system_log(lines):
    out = []
    second = 30000
    months = "Dec 16"
    while len(out) < lines:
        second += R.randrange(40)
        when = "%s %02d:%02d:%02d" % (months, second // 3600 % 24, second // 60 % 60, second % 60)
        host = pick(HOST)
        user = pick(USERS)
        kind = R.randrange(7)
        if kind == 0:
            out.append("%s %s sudo[%d]:    %s : TTY=ttys00%d ; PWD=/Users/%s/%s ; USER=root ; COMMAND=%s" % (
                when, host, R.randrange(100, 99999), user, R.randrange(6), user,
                pick(["src/app", "Downloads", "Projects/agent", "Desktop"]),
                pick(["/usr/bin/log show --last 1h", "/bin/launchctl kickstart -k system/com.example.agent",
                      "/usr/sbin/installer -pkg /tmp/Agent.pkg -target /", "/usr/bin/tccutil reset All",
                      "/usr/sbin/softwareupdate -l", "/usr/bin/profiles status -type enrollment",
                      "/usr/bin/fdesetup status", "/usr/sbin/spctl --status"])))
        elif kind == 1:
            out.append("%s %s sudo[%d]: pam_tid(sudo:auth): touchid authentication succeeded for %s" % (when, host, R.randrange(100, 99999), user))
        elif kind == 2:
            out.append("%s %s sshd[%d]: Accepted publickey for %s from 10.%d.%d.%d port %d ssh2: ED25519 SHA256:%s" % (
                when, host, R.randrange(100, 99999), user, R.randrange(255), R.randrange(255), R.randrange(255),
                R.randrange(40000, 65000), b64(43)))
        elif kind == 3:
            out.append("%s %s sshd[%d]: %s" % (when, host, R.randrange(100, 99999), pick([
                "Connection closed by authenticating user %s 10.0.4.%d port %d [preauth]" % (user, R.randrange(255), R.randrange(40000, 65000)),
                "Failed password for invalid user %s from 10.0.4.%d port %d ssh2" % (pick(["oracle", "test", "ubuntu"]), R.randrange(255), R.randrange(40000, 65000)),
                "error: PAM: authentication error for %s from 10.0.4.%d" % (user, R.randrange(255)),
                "Received disconnect from 10.0.4.%d port %d:11: disconnected by user" % (R.randrange(255), R.randrange(40000, 65000)),
                "pam_unix(sshd:session): session opened for user %s by (uid=0)" % user])))
        elif kind == 4:
            out.append("%s %s com.apple.xpc.launchd[1] (%s.%d): Service exited with abnormal code: %d" % (
                when, host, pick(BUNDLES), R.randrange(100, 99999), R.randrange(1, 80)))
        elif kind == 5:
            out.append("%s %s syslogd[%d]: ASL Sender Statistics" % (when, host, R.randrange(100, 999)))
        else:
            out.append("%s %s login[%d]: USER_PROCESS: %d ttys00%d" % (when, host, R.randrange(100, 99999), R.randrange(100, 99999), R.randrange(6)))
    return out


def install_log(lines):
    out = []
    second = 40000
    while len(out) < lines:
        second += R.randrange(3)
        when = "2026-12-16 %02d:%02d:%02d+01" % (second // 3600 % 24, second // 60 % 60, second % 60)
        host = pick(HOST)
        pid = R.randrange(100, 9999)
        pkg = pick(["Agent-4.2.1.pkg", "ExampleVPN.pkg", "Office_Installer.pkg", "Zoom.pkg"])
        out.append(when + " " + host + " " + pick([
            "installd[%d]: PackageKit: Adding client PKInstallDaemonClient pid=%d, uid=0 (/usr/sbin/installer)" % (pid, pid + 3),
            "installer[%d]: Package Authoring Error: <background> has an unsupported MIME type: image/png" % pid,
            "installer[%d]: Product archive /tmp/%s trustLevel=350" % (pid, pkg),
            "installer[%d]: Package signature: Developer ID Installer: Example Corp (%s)" % (pid, hexs(10, True)),
            "installer[%d]: Set authorization level to root for session" % pid,
            "installer[%d]: Authorization is being checked, waiting until authorization arrives." % pid,
            "installd[%d]: PackageKit: Extracting file:///tmp/%s#%s (destination=/Library/InstallerSandboxes/.PKInstallSandboxManager/%s.activeSandbox/Root/Applications, uid=0)" % (pid, pkg, pkg.replace(".pkg", "-app.pkg"), uuid()),
            "installd[%d]: PackageKit: Touched bundle /Applications/Example Agent.app" % pid,
            "installer[%d]: PackageKit: Install request is requesting headless install, installAuth=NO" % pid,
            "installd[%d]: PackageKit: Executing script \"./postinstall\" in /private/tmp/PKInstallSandbox.%s/Scripts/com.example.agent.%s" % (pid, b64(6).replace("/", "x").replace("+", "y"), hexs(6)),
            "installd[%d]: ./postinstall: launchctl bootstrap system /Library/LaunchDaemons/com.example.agent.plist" % pid,
            "softwareupdated[%d]: SUOSUServiceDaemon: Setting session parameters: {ExcludeSimulatorRuntimes = 0; SessionTimeout = 3600;}" % pid,
            "softwareupdated[%d]: Authorizing for %s" % (pid, pick(RIGHTS)),
            "system_installd[%d]: PackageKit: Writing receipt for com.apple.pkg.XProtectPayloads_10_15.16U4%03d to /Library/Apple/System/Library/Receipts" % (pid, R.randrange(999)),
            "installer[%d]: Certificate used to sign package: Developer ID Installer: Example Corp (%s) SHA1 fingerprint: %s" % (pid, hexs(10, True), " ".join(hexs(2, True) for _ in range(20))),
            "installer[%d]: PackageKit: Registered bundle file:///Applications/Example%%20Agent.app/ for uid 0" % pid,
        ]))
    return out


def defaults_read(lines):
    out = []
    while len(out) < lines:
        domain = pick(["com.apple.screensaver", "NSGlobalDomain", "com.apple.symbolichotkeys",
                       "com.apple.loginwindow", "com.apple.security.authorization",
                       "com.apple.Safari", "com.apple.dock", "com.apple.SoftwareUpdate",
                       "com.example.agent", "com.apple.extensiblesso"])
        out.append("$ defaults read " + domain)
        out.append("{")
        if domain == "com.apple.symbolichotkeys":
            out.append("    AppleSymbolicHotKeys =     {")
            for key in R.sample(range(7, 260), 18):
                out.append("        %d =         {" % key)
                out.append("            enabled = %d;" % R.randrange(2))
                out.append("            value =             {")
                out.append("                parameters =                 (")
                out.append("                    %d," % R.randrange(32, 126))
                out.append("                    %d," % R.randrange(0, 127))
                out.append("                    %d" % pick([262144, 1048576, 1179648, 393216]))
                out.append("                );")
                out.append("                type = standard;")
                out.append("            };")
                out.append("        };")
            out.append("    };")
        else:
            entries = [
                "askForPassword = %d;" % R.randrange(2), "askForPasswordDelay = %d;" % pick([0, 5, 60]),
                "idleTime = %d;" % pick([300, 600, 1200]), "SessionTimeout = %d;" % pick([3600, 7200]),
                "InitialKeyRepeat = %d;" % pick([15, 25, 35]), "KeyRepeat = %d;" % pick([2, 6]),
                "AuthMethod = %s;" % pick(["saml", "oidc", "password", "smartcard"]),
                "AppleInterfaceStyle = Dark;", "AppleLanguages =     (\n        \"en-GB\",\n        de\n    );",
                "AppleLocale = \"en_GB\";", "NSNavPanelExpandedStateForSaveMode = 1;",
                "GuestEnabled = 0;", "SHOWFULLNAME = %d;" % R.randrange(2),
                "DisableFDEAutoLogin = 1;", "lastUser = loggedIn;", "lastUserName = %s;" % pick(USERS),
                "AutomaticCheckEnabled = 1;", "AutomaticDownload = 1;", "CriticalUpdateInstall = 1;",
                "LastSuccessfulDate = \"2026-12-15 08:12:44 +0000\";",
                "ShowFullURLInSmartSearchField = 1;", "AutoFillPasswords = 0;",
                "WebKitPreferences.javaScriptEnabled = 1;", "tilesize = 48;", "autohide = 1;",
                "\"persistent-apps\" =     (\n        {\n            GUID = %d;\n            \"tile-type\" = \"file-tile\";\n        }\n    );" % R.randrange(10 ** 9),
                "NSUserKeyEquivalents =     {\n        \"Merge All Windows\" = \"@~m\";\n    };",
                "TokenRemovalAction = 0;", "PasswordPolicyEnabled = 1;",
                "ServerURL = \"https://mdm.example.com/enroll\";", "PublicKeyHash = %s;" % hexs(40),
                "CertificateReference = \"%s\";" % uuid(), "EnableTokenAuthentication = 1;",
                "moduleDict =     {\n        moduleName = Flurry;\n        path = \"/System/Library/Screen Savers/Flurry.saver\";\n        type = 0;\n    };",
            ]
            for entry in R.sample(entries, 12):
                for piece in entry.split("\n"):
                    out.append("    " + piece if not piece.startswith(" ") else piece)
        out.append("}")
    return out


def plutil(lines):
    out = []
    while len(out) < lines:
        app = pick(["Example Agent", "Sparkle Test", "Slack", "Zoom", "Firefox", "iTerm", "Rectangle"])
        out.append("$ plutil -p \"/Applications/%s.app/Contents/Info.plist\"" % app)
        out.append("{")
        entries = [
            "\"BuildMachineOSBuild\" => \"23A%d\"" % R.randrange(100, 400),
            "\"CFBundleDevelopmentRegion\" => \"en\"",
            "\"CFBundleExecutable\" => \"%s\"" % app.replace(" ", ""),
            "\"CFBundleIdentifier\" => \"%s\"" % pick(BUNDLES),
            "\"CFBundleShortVersionString\" => \"%d.%d.%d\"" % (R.randrange(9), R.randrange(20), R.randrange(9)),
            "\"CFBundleVersion\" => \"%d\"" % R.randrange(1000, 90000),
            "\"LSMinimumSystemVersion\" => \"11.0\"",
            "\"NSHumanReadableCopyright\" => \"Copyright © 2026 Example Corp. All rights reserved.\"",
            "\"SUFeedURL\" => \"https://updates.example.com/appcast.xml\"",
            "\"SUPublicEDKey\" => \"%s=\"" % b64(43),
            "\"SUPublicDSAKeyFile\" => \"dsa_pub.pem\"",
            "\"SUEnableAutomaticChecks\" => 1",
            "\"NSAppTransportSecurity\" => {\n    \"NSAllowsArbitraryLoads\" => 0\n  }",
            "\"NSMicrophoneUsageDescription\" => \"%s needs the microphone for calls.\"" % app,
            "\"NSAppleEventsUsageDescription\" => \"%s controls other apps to automate your workflow.\"" % app,
            "\"CFBundleURLTypes\" => [\n    0 => {\n      \"CFBundleURLName\" => \"Auth callback\"\n      \"CFBundleURLSchemes\" => [\n        0 => \"%s\"\n      ]\n    }\n  ]" % app.lower().replace(" ", ""),
            "\"DTXcode\" => \"15%d0\"" % R.randrange(5), "\"DTSDKBuild\" => \"23C%d\"" % R.randrange(40, 80),
            "\"LSUIElement\" => true", "\"NSPrincipalClass\" => \"NSApplication\"",
            "\"com.apple.security.app-sandbox\" => true",
            "\"ASWebAuthenticationSessionCallbackScheme\" => \"%s-auth\"" % app.lower().replace(" ", ""),
        ]
        for entry in R.sample(entries, 15):
            for piece in entry.split("\n"):
                out.append("  " + piece)
        out.append("}")
    return out


def launchctl_print(lines):
    out = []
    while len(out) < lines:
        label = pick(["com.example.agent", "com.apple.securityd", "com.apple.tccd", "com.example.vpn.helper",
                      "com.apple.authd", "homebrew.mxcl.postgresql@16", "com.apple.trustd"])
        out.append("$ launchctl print system/" + label)
        out.append("system/%s = {" % label)
        for entry in [
                "active count = %d" % R.randrange(3), "path = /Library/LaunchDaemons/%s.plist" % label,
                "type = LaunchDaemon", "state = %s" % pick(["running", "not running"]),
                "program = /Library/Application Support/Example/%s" % label.split(".")[-1],
                "arguments = {", "\t/Library/Application Support/Example/agentd", "\t--config", "\t/etc/agent.conf", "}",
                "default environment = {", "\tPATH => /usr/bin:/bin:/usr/sbin:/sbin", "}",
                "environment = {", "\tXPC_SERVICE_NAME => %s" % label, "\tMallocSpaceEfficient => 1", "}",
                "domain = system", "minimum runtime = 10", "exit timeout = 5",
                "runs = %d" % R.randrange(1, 40), "pid = %d" % R.randrange(100, 9999),
                "immediate reason = %s" % pick(["speculative", "ipc (mach)", "inefficient"]),
                "forks = %d" % R.randrange(99), "execs = 1", "initialized = 1", "trampolined = 1",
                "started suspended = 0", "proxy started suspended = 0",
                "last exit code = %s" % pick(["(never exited)", "0", "78: EX_CONFIG"]),
                "endpoints = {", "\t\"%s.xpc\" = {" % label, "\t\tport = 0x%s" % hexs(5), "\t\tactive = 1",
                "\t\tmanaged = 1", "\t\treset = 0", "\t\thide = 0", "\t\twatching = 1", "\t}", "}",
                "spawn type = daemon (3)", "jetsam priority = 40", "jetsam memory limit (active) = (unlimited)",
                "cpumon = default", "job state = running", "probabilistic guard malloc policy = {",
                "\tactivation rate = 1/1000", "\tsample rate = 1/0", "}",
                "properties = supports transactions | inferred program | system service | exponential throttling",
                "security = {", "\tsession = %s" % pick(["Background", "Aqua", "System"]), "\taudit session = 100000", "}",
                "event triggers = {", "}", "}"]:
            out.append("\t" + entry if entry != "}" or out[-1].startswith("\t") else entry)
    return out


def homebrew(lines):
    out = []
    formulas = ["openssl@3", "libssh2", "gnupg", "postgresql@16", "python@3.12", "git", "node", "pinentry-mac",
                "libsecret", "keychain", "pass", "sqlite", "ca-certificates"]
    while len(out) < lines:
        f = pick(formulas)
        version = "%d.%d.%d" % (R.randrange(1, 20), R.randrange(20), R.randrange(10))
        out.extend([
            "==> Fetching %s" % f,
            "==> Downloading https://ghcr.io/v2/homebrew/core/%s/manifests/%s" % (f.replace("@", "/"), version),
            "/usr/bin/env /opt/homebrew/Library/Homebrew/shims/shared/curl --disable --cookie /dev/null --globoff --show-error --user-agent Homebrew/4.2.5\\ \\(Macintosh\\;\\ arm64\\ Mac\\ OS\\ X\\ 14.2\\)\\ curl/8.4.0 --header Accept-Language:\\ en --fail --retry 3 --header Accept:\\ application/vnd.oci.image.index.v1\\+json --remote-time --output /Users/%s/Library/Caches/Homebrew/downloads/%s--%s.bottle_manifest.json.incomplete --location https://ghcr.io/v2/homebrew/core/%s/manifests/%s" % (pick(USERS), hexs(64), f, f.replace("@", "/"), version),
            "Already downloaded: /Users/%s/Library/Caches/Homebrew/downloads/%s--%s-%s.arm64_sonoma.bottle.tar.gz" % (pick(USERS), hexs(64), f, version),
            "==> Verifying checksum for '%s--%s-%s.arm64_sonoma.bottle.tar.gz'" % (hexs(64), f, version),
            "==> Pouring %s-%s.arm64_sonoma.bottle.tar.gz" % (f, version),
            "/usr/bin/env tar --extract --no-same-owner --file /Users/%s/Library/Caches/Homebrew/downloads/%s--%s-%s.arm64_sonoma.bottle.tar.gz --directory /private/tmp/d%s" % (pick(USERS), hexs(64), f, version, hexs(8)),
            "==> Caveats",
            pick(["To start %s now and restart at login:\n  brew services start %s" % (f, f),
                  "A CA file has been bootstrapped using certificates from the system\nkeychain. To add additional certificates, place .pem files in\n  /opt/homebrew/etc/openssl@3/certs",
                  "To use pinentry-mac with gpg-agent, set in ~/.gnupg/gpg-agent.conf:\n  pinentry-program /opt/homebrew/bin/pinentry-mac",
                  "This formula is keg-only, which means it was not symlinked into /opt/homebrew,\nbecause macOS already provides this software."]),
            "==> Summary",
            "🍺  /opt/homebrew/Cellar/%s/%s: %d files, %.1fMB" % (f, version, R.randrange(10, 3000), R.random() * 90),
            "==> Running `brew cleanup %s`..." % f,
            "Removing: /Users/%s/Library/Caches/Homebrew/%s--%s... (%d.%dMB)" % (pick(USERS), f, version, R.randrange(99), R.randrange(9)),
            "Disable this behaviour by setting HOMEBREW_NO_INSTALL_CLEANUP.",
            "Hide these hints with HOMEBREW_NO_ENV_HINTS (see `man brew`).",
        ])
    return "\n".join(out).split("\n")


CLASSES = {"log-show": log_show, "system-log": system_log, "install-log": install_log,
           "defaults-read": defaults_read, "plutil-p": plutil, "launchctl-print": launchctl_print,
           "homebrew-verbose": homebrew}


def main():
    folder = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 11
    os.makedirs(folder, exist_ok=True)
    for name, make in CLASSES.items():
        R.seed("%d-%s" % (seed, name))
        with open(os.path.join(folder, name + ".txt"), "w", encoding="utf-8") as out:
            out.write("\n".join(make(3000)[:3000]) + "\n")


if __name__ == "__main__":
    main()
