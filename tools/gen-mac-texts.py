#!/usr/bin/env python3
"""Writes macOS-style texts with the content a Mac's logs and tools print, none of it secret:
`log show` (authd, TCC, securityd, loginwindow and their neighbours), /var/log/system.log (sudo,
sshd, com.apple.xpc.launchd), /var/log/install.log, `defaults read` of the system's domains,
`plutil -p` of application bundles' Info.plist, `launchctl print` of services, Homebrew's
verbose log, the unified log of many subsystems in its ndjson and syslog styles, wifi.log, a
Linux host's journalctl, `dscl . -read` of users, `brew info` of formulae and casks, `ioreg -l`,
`codesign -dvvv` with spctl's verdict, xcodebuild's log and crash reports (.ips).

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
            "Installer[%d]: Administrator authorization granted." % pid,
            "Installer[%d]: Authorization is being established..." % pid,
            "Installer[%d]: Authorizing right '%s' for session" % (pid, pick(["system.install.software", "system.install.apple-software", "system.privilege.admin"])),
            "Installer[%d]: AuthorizationCopyRights: rights granted, <AuthorizationRef: 0x%s>" % (pid, "6000" + hexs(8)),
            "Installer[%d]: IFDInstallController %s Install request is requesting authorization for %s" % (pid, hexs(8, True), pkg),
            "Installer[%d]: -[IFDInstallController(Private) _installSinglePackage:forceInstall:authorizationRef:usingBlock:] %s" % (pid, pkg),
            "Installer[%d]: Authentication required: user %s, password prompt shown by SecurityAgent" % (pid, pick(USERS)),
            "authorizationhost[%d]: -[AuthorizationHost mechanismForRight:] builtin:authenticate,privileged for '%s'" % (pid, pick(RIGHTS)),
            "Installer[%d]: PackageKit: Session UUID %s, installAuth=YES, authorization level root" % (pid, uuid()),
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


# ---- the unified log's messages of many subsystems, for its ndjson and syslog styles ----

SUBSYSTEMS = [
    ("akd", "/System/Library/PrivateFrameworks/AuthKit.framework/Versions/A/Support/akd", "com.apple.authkit", ["core", "token", "authentication"]),
    ("securityd", "/usr/sbin/securityd", "com.apple.securityd", ["keychain", "SecError", "integrity", "auth"]),
    ("authd", "/System/Library/Frameworks/Security.framework/Versions/A/XPCServices/authd.xpc/Contents/MacOS/authd", "com.apple.Authorization", ["authd", "engine", "mechanism"]),
    ("cloudd", "/System/Library/PrivateFrameworks/CloudKitDaemon.framework/Support/cloudd", "com.apple.cloudkit", ["op", "scheduler", "token"]),
    ("loginwindow", "/System/Library/CoreServices/loginwindow.app/Contents/MacOS/loginwindow", "com.apple.loginwindow.logging", ["Standard", "KeychainHandling"]),
    ("AppSSOAgent", "/System/Library/PrivateFrameworks/AppSSOCore.framework/Support/AppSSOAgent.app/Contents/MacOS/AppSSOAgent", "com.apple.AppSSO", ["SOServiceCore", "SOAuthorizationCore"]),
    ("airportd", "/usr/libexec/airportd", "com.apple.WiFiManager", ["auth", "scan", "join"]),
    ("sharingd", "/usr/libexec/sharingd", "com.apple.sharing", ["AutoUnlock", "Passwords", "NearbyInfo"]),
    ("Passwords", "/System/Applications/Passwords.app/Contents/MacOS/Passwords", "com.apple.Passwords", ["PasswordManager", "AutoFill"]),
    ("nsurlsessiond", "/usr/libexec/nsurlsessiond", "com.apple.CFNetwork", ["Summary", "Default", "cookies"]),
    ("trustd", "/usr/libexec/trustd", "com.apple.securityd", ["trust", "ocsp", "SecError"]),
    ("coreauthd", "/System/Library/Frameworks/LocalAuthentication.framework/Support/coreauthd", "com.apple.LocalAuthentication", ["Context", "acm", "daemon"]),
    ("opendirectoryd", "/usr/libexec/opendirectoryd", "com.apple.opendirectoryd", ["auth", "session", "default"]),
    ("identityservicesd", "/System/Library/PrivateFrameworks/IDS.framework/identityservicesd.app/Contents/MacOS/identityservicesd", "com.apple.IDS", ["Registration", "Authentication"]),
    ("1Password", "/Applications/1Password.app/Contents/MacOS/1Password", "com.1password.1password", ["op-app", "b5x"]),
    ("bluetoothd", "/usr/sbin/bluetoothd", "com.apple.bluetooth", ["Server.LE", "CBStackPairing"]),
]


def address():
    return "0x" + pick(["6000", "7f8", "1"]) + hexs(8)


def network():
    return "<CWNetwork: %s> [ssid=%s, bssid=%s, security=%s, rssi=-%d, channel=<CWChannel: %s> [channelNumber=%d(%s), channelWidth={%dMHz}, active], ibss=0]" % (
        address(), pick(["Office", "eduroam", "HOME-5G", "Guest WiFi", "Cafe_Free", "iPhone de Ana"]),
        ":".join(hexs(2) for _ in range(6)), pick(["WPA2 Personal", "WPA3 Personal", "WPA2 Enterprise", "Open"]),
        R.randrange(30, 90), address(), pick([1, 6, 11, 36, 44, 149]), pick(["2GHz", "5GHz"]), pick([20, 40, 80]))


def unified_message(process, subsystem, category):
    pid = R.randrange(90, 99999)
    user = pick(USERS)
    bundle = pick(BUNDLES)
    return pick([
        "-[AKAppleIDAuthenticationService _fetchTokenWithContext:completion:] fetching token for %s" % bundle,
        "-[AKAccountManager authKitAccountWithAltDSID:error:] found account for altDSID %s" % hexs(6) + "-" + hexs(4),
        "Token refresh scheduled in %d seconds for %s" % (R.randrange(60, 86400), bundle),
        "-[Context setCredential:type:reply:] type=%d, replying with %d" % (R.randrange(-9, 9), R.randrange(2)),
        "-[LAContext evaluatePolicy:options:reply:] policy=%d from pid %d" % (R.randrange(1, 4), pid),
        "askForPasswordSecondsWithConfiguration:] returning %d" % pick([0, 5, 60, 300]),
        "Fetched changes with <CKServerChangeToken: %s>, more coming: %s" % (address(), pick(["YES", "NO"])),
        "AuthorizationCopyRights: <AuthorizationRef: %s> right '%s' flags 0x%x" % (address(), pick(RIGHTS), R.randrange(1, 8)),
        "Keychain item not found for service %s, account %s (errSecItemNotFound)" % (bundle, user),
        "SecItemCopyMatching: query {class = genp; svce = %s; acct = %s; r_Data = 1;} returned -25300" % (bundle, user),
        "No password for network %s" % network(),
        "Password manager %s autofill suggestion shown in %s" % (pick(["enabled", "locked"]), bundle),
        "%s: password prompt dismissed by user %s" % (bundle, user),
        "Failed to refresh token: Error Domain=AKAuthenticationError Code=-%d \"(null)\"" % R.randrange(7000, 7100),
        "session %d created for uid %d (%s)" % (R.randrange(100000, 200000), 501 + R.randrange(3), user),
        "Session state changed to %s for %s" % (pick(["active", "locked", "unlocked", "background"]), user),
        "cookie store for %s: %d cookies, accepting %s" % (bundle, R.randrange(200), pick(["always", "main document domain"])),
        "Auth type: %s, requiring %s" % (pick(["WPA2-PSK", "SAE", "802.1X EAP-TLS"]), pick(["password", "certificate", "nothing"])),
        "Evaluating trust for %s.example.com: leaf %s, result %s" % (pick(["api", "auth", "login", "token"]), hexs(40), pick(["proceed", "recoverableTrustFailure"])),
        "Using signing key %s for request %s" % (pick(["kSecAttrKeyTypeECSECPrimeRandom", "device identity key"]), uuid()),
        "%s[%d] requested keychain access group %s.%s" % (bundle.split(".")[-1], pid, hexs(10, True), bundle),
        "Unlocking keybag for user %d: success" % (501 + R.randrange(3)),
        "Registered authentication agent for session %d" % R.randrange(100000, 200000),
        "Passkey assertion request from %s, rpID=%s" % (bundle, pick(["github.com", "apple.com", "example.org"])),
        "handle=%s credentialID=%s userVerification=preferred" % (hexs(8), uuid()),
        "Pairing with %s finished: %s, key distribution complete" % (":".join(hexs(2, True) for _ in range(6)), pick(["success", "timeout"])),
    ])


def unified_event():
    process, image, subsystem, categories = pick(SUBSYSTEMS)
    category = pick(categories)
    return process, image, subsystem, category, unified_message(process, subsystem, category)


def log_show_ndjson(lines):
    out = []
    second = 36000
    while len(out) < lines:
        second += R.randrange(3)
        process, image, subsystem, category, message = unified_event()
        json_message = message.replace("\\", "\\\\").replace("\"", "\\\"")
        out.append("{" + ",".join([
            "\"traceID\":%d" % R.randrange(10 ** 15, 10 ** 18),
            "\"eventMessage\":\"%s\"" % json_message,
            "\"eventType\":\"logEvent\"", "\"source\":null",
            "\"formatString\":\"%s\"" % pick(["%{public}@", "%s", "%{public}s: %@", json_message[:24]]),
            "\"activityIdentifier\":%d" % pick([0, R.randrange(100000)]),
            "\"subsystem\":\"%s\"" % subsystem, "\"category\":\"%s\"" % category,
            "\"threadID\":%d" % R.randrange(10 ** 5, 10 ** 7),
            "\"senderImageUUID\":\"%s\"" % uuid(),
            "\"backtrace\":{\"frames\":[{\"imageOffset\":%d,\"imageUUID\":\"%s\"}]}" % (R.randrange(10 ** 6), uuid()),
            "\"bootUUID\":\"%s\"" % uuid(), "\"processImagePath\":\"%s\"" % image,
            "\"senderImagePath\":\"%s\"" % pick([image, "/System/Library/Frameworks/Security.framework/Versions/A/Security",
                                                 "/usr/lib/system/libsystem_trace.dylib"]),
            "\"timestamp\":\"%s\"" % stamp(16, second), "\"machTimestamp\":%d" % R.randrange(10 ** 11, 10 ** 13),
            "\"messageType\":\"%s\"" % pick(["Default", "Info", "Error", "Debug", "Fault"]),
            "\"processImageUUID\":\"%s\"" % uuid(), "\"processID\":%d" % R.randrange(90, 99999),
            "\"senderProgramCounter\":%d" % R.randrange(10 ** 4, 10 ** 6),
            "\"parentActivityIdentifier\":0", "\"timezoneName\":\"\""]) + "}")
    return out


def log_show_syslog(lines):
    out = ["Filtering the log data using \"subsystem BEGINSWITH \\\"com.apple\\\"\"",
           "Timestamp                       (process)[PID]"]
    second = 36000
    while len(out) < lines:
        second += R.randrange(3)
        process, image, subsystem, category, message = unified_event()
        out.append("%s  %s %s[%d]: (%s) [%s:%s] %s" % (
            stamp(16, second), pick(["localhost", pick(HOST)]), process, R.randrange(90, 99999),
            image.rsplit("/", 1)[-1], subsystem, category, message))
    return out


def wifi_log(lines):
    out = []
    second = 20000
    while len(out) < lines:
        second += R.randrange(4)
        when = "Mon Dec 16 %02d:%02d:%02d.%03d" % (second // 3600 % 24, second // 60 % 60, second % 60, R.randrange(1000))
        out.append(when + " " + pick([
            "<airportd[%d]> _processSystemPSKAssoc: No password for network %s" % (R.randrange(100, 999), network()),
            "<airportd[%d]> -[CWXPCSubsystem __autoJoinNetwork:] looking up password for %s in keychain" % (R.randrange(100, 999), pick(["Office", "eduroam", "HOME-5G"])),
            "<kernel> IO80211AWDLPeerManager::setAwdlAutoMode Resuming AWDL",
            "<kernel> IO80211AWDLPeerManager::setAwdlSuspendedMode() Suspending AWDL, enterQuietMode(true)",
            "<kernel> AirPort_Brcm43xx::syncPowerState: WWEN[enabled]",
            "<kernel> wl0: Roamed or switched channel, reason #%d, bssid %s, last RSSI -%d" % (R.randrange(9), ":".join(hexs(2) for _ in range(6)), R.randrange(40, 90)),
            "<airportd[%d]> _handleLinkEvent: Link UP, ssid=%s, security=%s, auth=%s" % (R.randrange(100, 999), pick(["Office", "eduroam"]), pick(["WPA2 Personal", "WPA3 Personal"]), pick(["open", "psk", "sae"])),
            "<airportd[%d]> WPA2/WPA3 authentication completed for %s in %d ms" % (R.randrange(100, 999), ":".join(hexs(2) for _ in range(6)), R.randrange(10, 900)),
            "<airportd[%d]> __WiFiDeviceManagerAutoJoin: auto-join failed, error %d (%s)" % (R.randrange(100, 999), pick([-3900, -3905, -3924]), pick(["tmpErr", "kCWAuthenticationErr", "timeout"])),
            "<kernel> AuthFail: reason 15, 4-way handshake timeout for %s" % ":".join(hexs(2) for _ in range(6)),
            "<airportd[%d]> -[CWInterface setPower:error:] power %s" % (R.randrange(100, 999), pick(["on", "off"])),
            "<corecaptured[%d]> CCFile::captureLog Received Capture notice id: %d.%d, reason = AuthFail:sts:%d" % (R.randrange(100, 999), R.randrange(10 ** 9), R.randrange(10 ** 6), R.randrange(20)),
        ]))
    return out


def journalctl(lines):
    out = ["-- Journal begins at Mon 2026-12-09 08:01:13 CET, ends at Mon 2026-12-16 18:40:02 CET. --"]
    second = 30000
    while len(out) < lines:
        second += R.randrange(30)
        when = "Dec 16 %02d:%02d:%02d" % (second // 3600 % 24, second // 60 % 60, second % 60)
        host = pick(["ws-jdoe", "build01", "db-staging"])
        pid = R.randrange(100, 99999)
        user = pick(USERS)
        out.append("%s %s %s" % (when, host, pick([
            "sudo[%d]: %s : 3 incorrect password attempts ; TTY=pts/%d ; PWD=/home/%s ; USER=root ; COMMAND=/usr/bin/apt update" % (pid, user, R.randrange(5), user),
            "sudo[%d]: pam_unix(sudo:auth): authentication failure; logname=%s uid=1000 euid=0 tty=/dev/pts/%d ruser=%s rhost=  user=%s" % (pid, user, R.randrange(5), user, user),
            "sudo[%d]: pam_unix(sudo:session): session opened for user root(uid=0) by %s(uid=1000)" % (pid, user),
            "sudo[%d]: %s : a password is required ; TTY=unknown ; PWD=/srv ; USER=root ; COMMAND=/usr/bin/systemctl restart nginx" % (pid, user),
            "gdm-password][%d]: pam_unix(gdm-password:session): session opened for user %s(uid=1000) by (uid=0)" % (pid, user),
            "gdm-password][%d]: gkr-pam: unlocked login keyring" % pid,
            "passwd[%d]: pam_unix(passwd:chauthtok): password changed for %s" % (pid, user),
            "passwd[%d]: passwd: password updated successfully" % pid,
            "postgres[%d]: [%d-1] FATAL:  password authentication failed for user \"%s\"" % (pid, R.randrange(9), pick(["shop", "app", "grafana"])),
            "postgres[%d]: [%d-2] DETAIL:  Connection matched pg_hba.conf line %d: \"host all all 10.0.0.0/8 scram-sha-256\"" % (pid, R.randrange(9), R.randrange(80, 120)),
            "sshd[%d]: Accepted publickey for %s from 10.1.%d.%d port %d ssh2: ED25519 SHA256:%s" % (pid, user, R.randrange(255), R.randrange(255), R.randrange(40000, 65000), b64(43)),
            "sshd[%d]: Failed password for invalid user %s from 203.0.113.%d port %d ssh2" % (pid, pick(["admin", "test", "oracle"]), R.randrange(255), R.randrange(40000, 65000)),
            "systemd-logind[%d]: New session %d of user %s." % (pid, R.randrange(9999), user),
            "polkitd[%d]: Registered Authentication Agent for unix-session:%d (system bus name :1.%d [/usr/bin/gnome-shell], object path /org/freedesktop/PolicyKit1/AuthenticationAgent, locale en_US.UTF-8)" % (pid, R.randrange(9), R.randrange(999)),
            "systemd[1]: Started Session %d of User %s." % (R.randrange(9999), user),
            "systemd[%d]: Starting GNOME Keyring daemon (secrets service)..." % pid,
            "gnome-keyring-daemon[%d]: The Secret Service was already initialized" % pid,
            "kernel: audit: type=1400 audit(%d.%03d:%d): apparmor=\"DENIED\" operation=\"open\" profile=\"snap.firefox.firefox\" name=\"/etc/ssl/private/\" pid=%d comm=\"firefox\" requested_mask=\"r\" denied_mask=\"r\" fsuid=1000 ouid=0" % (R.randrange(10 ** 9), R.randrange(1000), R.randrange(9999), pid),
            "dbus-daemon[%d]: [session uid=1000 pid=%d] Successfully activated service 'org.freedesktop.secrets'" % (pid, pid),
            "kpasswd 464/tcp lookup from %s failed" % pick(["krb5-user", "sssd"]),
            "sssd_be[%d]: Backend is online, ticket renewal for %s@EXAMPLE.COM scheduled" % (pid, user),
        ])))
    return out


def dscl_read(lines):
    out = []
    while len(out) < lines:
        user = pick(USERS).replace(".", "")
        real = pick(["Jane Doe", "Ming Chen", "Sunita Patel", "Build Service", "QA Tester"])
        gen = uuid()
        realm = "LKDC:SHA1." + hexs(40, True)
        out.extend([
            "$ dscl . -read /Users/%s" % user,
            "dsAttrTypeNative:_writers_AvatarRepresentation: %s" % user,
            "dsAttrTypeNative:_writers_hint: %s" % user,
            "dsAttrTypeNative:_writers_jpegphoto: %s" % user,
            "dsAttrTypeNative:_writers_passwd: %s" % user,
            "dsAttrTypeNative:_writers_picture: %s" % user,
            "dsAttrTypeNative:_writers_UserCertificate: %s" % user,
            "dsAttrTypeNative:AvatarRepresentation:",
            "dsAttrTypeNative:unlockOptions: 0",
            "AltSecurityIdentities: Kerberos:%s@%s" % (user, realm),
            "AppleMetaNodeLocation: /Local/Default",
            "AuthenticationAuthority: ;ShadowHash;HASHLIST:<SALTED-SHA512-PBKDF2,SRP-RFC5054-4096-SHA512-PBKDF2> ;Kerberosv5;;%s@%s;%s; ;SecureToken;" % (user, realm, realm),
            "AuthenticationHint:",
            "GeneratedUID: %s" % gen,
            "NFSHomeDirectory: /Users/%s" % user,
            "Password: ********",
            "PasswordPolicyOptions:",
            " <?xml version=\"1.0\" encoding=\"UTF-8\"?>",
            " <dict>",
            "  <key>failedLoginCount</key>",
            "  <integer>%d</integer>" % R.randrange(5),
            "  <key>passwordLastSetTime</key>",
            "  <date>2026-%02d-%02dT%02d:%02d:%02dZ</date>" % (R.randrange(1, 13), R.randrange(1, 29), R.randrange(24), R.randrange(60), R.randrange(60)),
            " </dict>",
            "Picture:",
            " /Library/User Pictures/%s.heic" % pick(["Animals/Eagle", "Flowers/Sunflower", "Sports/Baseball"]),
            "PrimaryGroupID: 20",
            "RealName:",
            " %s" % real,
            "RecordName: %s" % user,
            "RecordType: dsRecTypeStandard:Users",
            "UniqueID: %d" % (501 + R.randrange(5)),
            "UserShell: /bin/zsh",
            "$ dscl . -read /Groups/admin GroupMembership",
            "GroupMembership: root %s" % user,
        ])
    return out


BREW = [
    ("pass", "1.7.4", "Password manager", "https://www.passwordstore.org/", ["gnupg", "qrencode", "tree"]),
    ("gopass", "1.15.11", "Slightly more awesome Standard Unix Password Manager for Teams", "https://github.com/gopasspw/gopass", ["gnupg", "terminal-notifier"]),
    ("pwgen", "2.08", "Password generator", "https://pwgen.sourceforge.io/", []),
    ("bitwarden-cli", "2024.1.0", "Secure and free password manager for all of your devices", "https://bitwarden.com/", ["node"]),
    ("git-credential-manager", "2.4.1", "Secure, cross-platform Git credential storage", "https://github.com/git-ecosystem/git-credential-manager", ["dotnet"]),
    ("aws-vault", "7.2.0", "Securely store and access AWS credentials in development environments", "https://github.com/99designs/aws-vault", []),
    ("vault", "1.15.4", "Secures, stores, and tightly controls access to secrets", "https://www.vaultproject.io/", []),
    ("age", "1.1.1", "Simple, modern, secure file encryption", "https://github.com/FiloSottile/age", []),
    ("sops", "3.8.1", "Editor of encrypted files", "https://github.com/getsops/sops", []),
    ("pinentry-mac", "1.1.1.1", "Pinentry for GPG on Mac", "https://github.com/GPGTools/pinentry", ["gettext", "libassuan"]),
    ("openssl@3", "3.2.0", "Cryptography and SSL/TLS Toolkit", "https://openssl.org/", ["ca-certificates"]),
    ("libsecret", "0.21.2", "Library for storing/retrieving passwords and other secrets", "https://wiki.gnome.org/Projects/Libsecret", ["glib", "libgcrypt"]),
    ("keychain", "2.8.5", "User-friendly front-end to ssh-agent(1)", "https://www.funtoo.org/Keychain", []),
    ("john-jumbo", "1.9.0", "Enhanced version of john, a UNIX password cracker", "https://www.openwall.com/john/", ["gmp", "openssl@3"]),
]
CASKS = [
    ("1password-cli", "2.24.0", "1Password CLI", "Command-line helper for the 1Password password manager", "https://developer.1password.com/docs/cli"),
    ("keepassxc", "2.7.6", "KeePassXC", "Password manager app", "https://keepassxc.org/"),
    ("1password", "8.10.24", "1Password", "Password manager that keeps all passwords secure behind one password", "https://1password.com/"),
    ("bitwarden", "2024.1.0", "Bitwarden", "Desktop password and login vault", "https://bitwarden.com/"),
]


def brew_info(lines):
    out = []
    while len(out) < lines:
        if R.randrange(3):
            name, version, desc, home, deps = pick(BREW)
            out.extend([
                "$ brew info %s" % name,
                "==> %s: stable %s (bottled)%s" % (name, version, pick(["", ", HEAD"])),
                desc, home,
                pick(["Installed", "Not installed"]),
                "/opt/homebrew/Cellar/%s/%s (%d files, %.1fMB) *" % (name, version, R.randrange(5, 900), R.random() * 60),
                "  Poured from bottle using the formulae.brew.sh API on 2026-12-%02d at %02d:%02d:%02d" % (R.randrange(1, 17), R.randrange(24), R.randrange(60), R.randrange(60)),
                "From: https://github.com/Homebrew/homebrew-core/blob/HEAD/Formula/%s/%s.rb" % (name[0], name),
                "License: %s" % pick(["GPL-2.0-or-later", "MIT", "Apache-2.0", "BSD-3-Clause", "MPL-2.0"]),
                "==> Dependencies",
                "Required: %s" % (", ".join(d + " \u2714" for d in deps) or "none"),
                "==> Caveats",
                pick(["zsh completions have been installed to:\n  /opt/homebrew/share/zsh/site-functions",
                      "To use %s with gpg-agent, set in ~/.gnupg/gpg-agent.conf:\n  pinentry-program /opt/homebrew/bin/pinentry-mac" % name,
                      "Bash completion has been installed to:\n  /opt/homebrew/etc/bash_completion.d"]),
                "==> Analytics",
                "install: %s (30 days), %s (90 days), %s (365 days)" % tuple("{:,}".format(R.randrange(10, 90000)) for _ in range(3)),
                "install-on-request: %s (30 days), %s (90 days), %s (365 days)" % tuple("{:,}".format(R.randrange(10, 90000)) for _ in range(3)),
                "build-error: %d (30 days)" % R.randrange(9),
            ])
            out = "\n".join(out).split("\n")
        else:
            token, version, name, desc, home = pick(CASKS)
            out.extend([
                "$ brew info --cask %s" % token,
                "==> %s: %s" % (token, version),
                "%s: %s" % (name, desc), home,
                pick(["Installed", "Not installed"]),
                "/opt/homebrew/Caskroom/%s/%s (%.1fMB)" % (token, version, R.random() * 300),
                "From: https://github.com/Homebrew/homebrew-cask/blob/HEAD/Casks/%s/%s.rb" % (token[0], token),
                "==> Name", name,
                "==> Description", desc,
                "==> Artifacts",
                pick(["%s.app (App)" % name, "op (Binary)"]),
                "==> Analytics",
                "install: %s (30 days), %s (90 days), %s (365 days)" % tuple("{:,}".format(R.randrange(10, 90000)) for _ in range(3)),
            ])
    return out


def ioreg(lines):
    out = ["+-o Root  <class IORegistryEntry, id 0x100000100, retain %d>" % R.randrange(20, 40)]
    while len(out) < lines:
        depth = "  " * R.randrange(1, 6)
        name = pick(["J314sAP", "AppleARMPE", "AppleSEPManager", "AppleKeyStore", "AppleSEPKeyStore",
                     "IOUSBHostDevice", "AppleMCCSControlModule", "IOPMrootDomain", "AppleSmartBatteryManager",
                     "AppleCredentialManager", "AppleBluetoothModule", "IO80211Interface"])
        out.append("%s+-o %s@%x  <class %s, id 0x%s, registered, matched, active, busy 0 (%d ms), retain %d>" % (
            depth, name, R.randrange(256), pick(["IOService", name, "IOPlatformExpertDevice", "AppleARMIODevice"]),
            "1000" + hexs(5), R.randrange(9999), R.randrange(5, 40)))
        out.append(depth + "    {")
        user = pick(USERS)
        props = [
            "\"IOClass\" = \"%s\"" % name,
            "\"IOProviderClass\" = \"%s\"" % pick(["IOService", "AppleARMIODevice", "IOPlatformDevice"]),
            "\"IOProbeScore\" = %d" % R.randrange(10000),
            "\"IOMatchedAtBoot\" = Yes",
            "\"IOGeneralInterest\" = \"IOCommand is not serializable\"",
            "\"IOPlatformUUID\" = \"%s\"" % uuid(),
            "\"IOPlatformSerialNumber\" = \"%s\"" % hexs(10, True),
            "\"AAPL,phandle\" = <%s>" % hexs(8),
            "\"compatible\" = <\"%s\">" % pick(["sep,sep", "pmgr1,t8112", "keystore"]),
            "\"IOPowerManagement\" = {\"DevicePowerState\"=%d,\"CurrentPowerState\"=%d,\"CapabilityFlags\"=32768,\"MaxPowerState\"=2}" % (R.randrange(3), R.randrange(3)),
            "\"IOConsoleUsers\" = ({\"kCGSSessionOnConsoleKey\"=Yes,\"kSCSecuritySessionID\"=%d,\"kCGSSessionLoginDoneKey\"=Yes,\"kCGSessionLongUserNameKey\"=\"%s\",\"kCGSSessionGroupIDKey\"=20,\"kCGSSessionUserNameKey\"=\"%s\",\"kCGSSessionAuditIDKey\"=%d,\"kCGSSessionSystemSafeBoot\"=No,\"kCGSSessionUserIDKey\"=501,\"kCGSSessionIDKey\"=257,\"kCGSSessionConsoleSetKey\"=0,\"kCGSessionLoginwindowSafeLogin\"=No})" % (
                R.randrange(100000, 200000), pick(["Jane Doe", "Ming Chen"]), user, R.randrange(100000, 200000)),
            "\"IOUserClientCreator\" = \"pid %d, %s\"" % (R.randrange(90, 9999), pick(["securityd", "coreauthd", "WindowServer", "bluetoothd"])),
            "\"SEPKeyStoreSessionID\" = %d" % R.randrange(1000),
            "\"KeyBagUnlocked\" = %s" % pick(["Yes", "No"]),
            "\"AppleKeyStoreUserClient\" = \"active\"",
            "\"SecureBootLevel\" = <\"full\">",
            "\"kIOPMSystemSleepKey\" = %d" % R.randrange(2),
            "\"IOReportLegend\" = ({\"IOReportChannels\"=((%d,%d,\"%s\")),\"IOReportGroupName\"=\"%s\"})" % (R.randrange(10 ** 6), R.randrange(10 ** 6), pick(["SEP Sessions", "Auth Attempts", "Token Count"]), pick(["SEP", "Energy Model"])),
            "\"device_type\" = <\"%s\">" % pick(["sep", "pmgr", "aop"]),
        ]
        for prop in R.sample(props, R.randrange(4, 10)):
            out.append(depth + "      " + prop)
        out.append(depth + "    }")
        out.append(depth + "    ")
    return out


APPS = [("KeePassXC", "org.keepassxc.keepassxc", "KeePassXC Team"), ("1Password", "com.1password.1password", "AgileBits Inc."),
        ("Slack", "com.tinyspeck.slackmacgap", "Slack Technologies, Inc."), ("zoom.us", "us.zoom.xos", "Zoom Video Communications, Inc."),
        ("Example Agent", "com.example.agent", "Example Corp"), ("Bitwarden", "com.bitwarden.desktop", "Bitwarden Inc")]


def codesign(lines):
    out = []
    while len(out) < lines:
        app, ident, team_name = pick(APPS)
        team = hexs(10, True)
        out.extend([
            "$ codesign -dvvv /Applications/%s.app" % app,
            "Executable=/Applications/%s.app/Contents/MacOS/%s" % (app, app),
            "Identifier=%s" % ident,
            "Format=app bundle with Mach-O universal (x86_64 arm64)",
            "CodeDirectory v=20500 size=%d flags=0x10000(runtime) hashes=%d+7 location=embedded" % (R.randrange(1000, 900000), R.randrange(30, 9000)),
            "VersionPlatform=1", "VersionMin=%d" % R.randrange(600000, 900000), "VersionSDK=%d" % R.randrange(800000, 900000),
            "Hash type=sha256 size=32",
            "CandidateCDHash sha256=%s" % hexs(40),
            "CandidateCDHashFull sha256=%s" % hexs(64),
            "Hash choices=sha256",
            "CMSDigest=%s" % hexs(64),
            "CMSDigestType=2",
            "Executable Segment base=0",
            "Executable Segment limit=%d" % R.randrange(10 ** 5, 10 ** 8),
            "Executable Segment flags=0x1",
            "Page size=%d" % pick([4096, 16384]),
            "CDHash=%s" % hexs(40),
            "Signature size=%d" % R.randrange(8000, 9500),
            "Authority=Developer ID Application: %s (%s)" % (team_name, team),
            "Authority=Developer ID Certification Authority",
            "Authority=Apple Root CA",
            "Timestamp=16 Dec 2026 at %d:%02d:%02d" % (R.randrange(24), R.randrange(60), R.randrange(60)),
            "Notarization Ticket=stapled",
            "Info.plist entries=%d" % R.randrange(20, 60),
            "TeamIdentifier=%s" % team,
            "Runtime Version=%d.%d.0" % (R.randrange(11, 15), R.randrange(5)),
            "Sealed Resources version=2 rules=13 files=%d" % R.randrange(10, 5000),
            "Internal requirements count=1 size=%d" % R.randrange(150, 400),
            "$ spctl -a -vvv -t install /Applications/%s.app" % app,
            "/Applications/%s.app: accepted" % app,
            "source=Notarized Developer ID",
            "origin=Developer ID Application: %s (%s)" % (team_name, team),
        ])
    return out


def xcodebuild(lines):
    out = []
    user = pick(USERS)
    derived = "/Users/%s/Library/Developer/Xcode/DerivedData/Example-%s" % (user, "".join(R.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(28)))
    sources = ["TokenStore", "KeychainPasswordItem", "LoginViewController", "AuthSession", "SessionManager", "APIClient",
               "CredentialProvider", "SignInWithAppleButton", "PasswordField", "AppDelegate", "ContentView"]
    while len(out) < lines:
        source = pick(sources)
        kind = R.randrange(8)
        if kind < 3:
            out.append("SwiftCompile normal arm64 Compiling\\ %s.swift /Users/%s/src/Example/Example/%s.swift (in target 'Example' from project 'Example')" % (source, user, source))
            out.append("    cd /Users/%s/src/Example" % user)
            out.append("    builtin-swiftTaskExecution -- /Applications/Xcode.app/Contents/Developer/Toolchains/XcodeDefault.xctoolchain/usr/bin/swift-frontend -frontend -c -primary-file /Users/%s/src/Example/Example/%s.swift -emit-module-path %s/Build/Intermediates.noindex/Example.build/Debug/Example.build/Objects-normal/arm64/%s.swiftmodule -target arm64-apple-macos13.0 -enable-objc-interop -sdk /Applications/Xcode.app/Contents/Developer/Platforms/MacOSX.platform/Developer/SDKs/MacOSX14.2.sdk -module-name Example -o %s/Build/Intermediates.noindex/Example.build/Debug/Example.build/Objects-normal/arm64/%s.o" % (user, source, derived, source, derived, source))
            out.append("")
        elif kind == 3:
            out.append("CodeSign %s/Build/Products/Debug/Example.app (in target 'Example' from project 'Example')" % derived)
            out.append("    cd /Users/%s/src/Example" % user)
            out.append("    Signing Identity:     \"Apple Development: Jane Doe (%s)\"" % hexs(10, True))
            out.append("    Provisioning Profile: \"Mac Team Provisioning Profile: com.example.app\"")
            out.append("                          (%s)" % uuid().lower())
            out.append("")
            out.append("    /usr/bin/codesign --force --sign %s --entitlements %s/Build/Intermediates.noindex/Example.build/Debug/Example.build/Example.app.xcent --timestamp\\=none --generate-entitlement-der %s/Build/Products/Debug/Example.app" % (hexs(40, True), derived, derived))
            out.append("")
        elif kind == 4:
            out.append("/Users/%s/src/Example/Example/%s.swift:%d:%d: warning: %s" % (user, source, R.randrange(10, 400), R.randrange(1, 40), pick([
                "'SecKeychainFindGenericPassword' was deprecated in macOS 10.10: SecKeychain is deprecated",
                "variable 'password' was never mutated; consider changing to 'let' constant",
                "initialization of immutable value 'token' was never used; consider replacing with assignment to '_' or removing it",
                "'authorizationCode' is deprecated: Use credential.authorizationCode instead",
                "result of call to 'refreshToken(completion:)' is unused"])))
            out.append("        let %s = try store.read%s(for: account)" % (pick(["token", "secret", "item"]), pick(["Token", "Password", "Item"])))
            out.append("            ^")
        elif kind == 5:
            out.append("Test Case '-[ExampleTests.%sTests test%s%s]' %s (%d.%03d seconds)." % (
                source, pick(["Token", "Password", "Session", "Login", "Cookie"]), pick(["Refresh", "Expiry", "IsStored", "Validation", "Reset"]),
                pick(["passed", "passed", "passed", "failed"]), R.randrange(3), R.randrange(1000)))
        elif kind == 6:
            out.append("ProcessInfoPlistFile %s/Build/Products/Debug/Example.app/Contents/Info.plist /Users/%s/src/Example/Example/Info.plist (in target 'Example' from project 'Example')" % (derived, user))
        else:
            out.append(pick(["** BUILD SUCCEEDED **", "** TEST SUCCEEDED **", "note: Using codesigning identity override: Apple Development",
                             "note: Building targets in dependency order", "Test Suite 'AuthSessionTests' passed at 2026-12-16 10:22:14.512.",
                             "\t Executed %d tests, with 0 failures (0 unexpected) in %d.%03d (%d.%03d) seconds" % (R.randrange(200), R.randrange(9), R.randrange(1000), R.randrange(9), R.randrange(1000))]))
    return out


def crash_report(lines):
    out = []
    while len(out) < lines:
        app, ident, team_name = pick(APPS)
        out.append("{\"app_name\":\"%s\",\"timestamp\":\"2026-12-16 10:%02d:%02d.00 +0100\",\"app_version\":\"%d.%d\",\"slice_uuid\":\"%s\",\"build_version\":\"%d\",\"platform\":1,\"bundleID\":\"%s\",\"share_with_app_devs\":0,\"is_first_party\":0,\"bug_type\":\"309\",\"os_version\":\"macOS 14.2 (23C64)\",\"roots_installed\":0,\"name\":\"%s\",\"incident_id\":\"%s\"}" % (
            app, R.randrange(60), R.randrange(60), R.randrange(1, 9), R.randrange(20), uuid().lower(), R.randrange(9999), ident, app, uuid()))
        out.extend([
            "{",
            "  \"uptime\" : %d," % R.randrange(100, 900000),
            "  \"procRole\" : \"Foreground\",",
            "  \"version\" : 2,",
            "  \"userID\" : 501,",
            "  \"deployVersion\" : 210,",
            "  \"modelCode\" : \"Mac14,2\",",
            "  \"coalitionID\" : %d," % R.randrange(9999),
            "  \"osVersion\" : {",
            "    \"train\" : \"macOS 14.2\",",
            "    \"build\" : \"23C64\",",
            "    \"releaseType\" : \"User\"",
            "  },",
            "  \"captureTime\" : \"2026-12-16 10:22:14.5120 +0100\",",
            "  \"codeSigningMonitor\" : 1,",
            "  \"incident\" : \"%s\"," % uuid(),
            "  \"pid\" : %d," % R.randrange(100, 99999),
            "  \"crashReporterKey\" : \"%s\"," % hexs(40, True),
            "  \"cpuType\" : \"ARM-64\",",
            "  \"procLaunch\" : \"2026-12-16 10:20:01.1234 +0100\",",
            "  \"procPath\" : \"\\/Applications\\/%s.app\\/Contents\\/MacOS\\/%s\"," % (app, app),
            "  \"bundleInfo\" : {\"CFBundleShortVersionString\":\"%d.%d\",\"CFBundleVersion\":\"%d\",\"CFBundleIdentifier\":\"%s\"}," % (R.randrange(9), R.randrange(20), R.randrange(9999), ident),
            "  \"storeInfo\" : {\"deviceIdentifierForVendor\":\"%s\",\"thirdParty\":true}," % uuid(),
            "  \"parentProc\" : \"launchd\",",
            "  \"parentPid\" : 1,",
            "  \"sip\" : \"enabled\",",
            "  \"codeSigningID\" : \"%s\"," % ident,
            "  \"codeSigningTeamID\" : \"%s\"," % hexs(10, True),
            "  \"codeSigningFlags\" : %d," % R.randrange(10 ** 8, 10 ** 9),
            "  \"codeSigningValidationCategory\" : 6,",
            "  \"codeSigningTrustLevel\" : 4294967295,",
            "  \"instructionByteStream\" : {\"beforePC\":\"%s\",\"atPC\":\"%s\"}," % (b64(44) + "==", b64(44) + "=="),
            "  \"bootSessionUUID\" : \"%s\"," % uuid(),
            "  \"wakeTime\" : %d," % R.randrange(10 ** 5),
            "  \"sleepWakeUUID\" : \"%s\"," % uuid(),
            "  \"exception\" : {\"codes\":\"0x0000000000000000, 0x0000000000000000\",\"rawCodes\":[0,0],\"type\":\"EXC_CRASH\",\"signal\":\"SIGABRT\"},",
            "  \"termination\" : {\"flags\":0,\"code\":6,\"namespace\":\"SIGNAL\",\"indicator\":\"Abort trap: 6\",\"byProc\":\"%s\",\"byPid\":%d}," % (app, R.randrange(100, 99999)),
            "  \"asi\" : {\"libsystem_c.dylib\":[\"abort() called\"]},",
            "  \"extMods\" : {\"caller\":{\"thread_create\":0,\"thread_set_state\":0,\"task_for_pid\":0},\"system\":{\"thread_create\":0,\"thread_set_state\":%d,\"task_for_pid\":%d}}," % (R.randrange(9999), R.randrange(99)),
            "  \"faultingThread\" : 0,",
            "  \"threads\" : [{\"triggered\":true,\"id\":%d,\"threadState\":{\"x\":[{\"value\":0},{\"value\":0},{\"value\":%d}],\"flavor\":\"ARM_THREAD_STATE64\",\"lr\":{\"value\":%d},\"cpsr\":{\"value\":1073741824},\"fp\":{\"value\":%d},\"sp\":{\"value\":%d},\"esr\":{\"value\":1442840704,\"description\":\" Address size fault\"},\"pc\":{\"value\":%d,\"matchesCrashFrame\":1},\"far\":{\"value\":0}},\"queue\":\"com.apple.main-thread\",\"frames\":[" % (
                R.randrange(10 ** 6), R.randrange(10 ** 10), R.randrange(10 ** 12), R.randrange(10 ** 12), R.randrange(10 ** 12), R.randrange(10 ** 12)) +
            ",".join("{\"imageOffset\":%d,\"symbol\":\"%s\",\"symbolLocation\":%d,\"imageIndex\":%d}" % (
                R.randrange(10 ** 6), pick(["__pthread_kill", "abort", "-[AKAppleIDAuthenticationController authenticateWithContext:completion:]",
                                            "-[SFPasswordManager savePassword:forURL:]", "SecItemCopyMatching", "objc_exception_throw",
                                            "-[NSApplication run]", "$s7Example10TokenStoreC9readTokenSSyKF", "-[ASAuthorizationController performRequests]",
                                            "_dispatch_call_block_and_release", "start"]), R.randrange(9999), R.randrange(12)) for _ in range(R.randrange(4, 9))) + "]}],",
            "  \"usedImages\" : [",
            "  {",
            "    \"source\" : \"P\",",
            "    \"arch\" : \"arm64\",",
            "    \"base\" : %d," % R.randrange(10 ** 9, 10 ** 10),
            "    \"CFBundleShortVersionString\" : \"%d.%d\"," % (R.randrange(9), R.randrange(20)),
            "    \"CFBundleIdentifier\" : \"%s\"," % ident,
            "    \"size\" : %d," % R.randrange(10 ** 5, 10 ** 8),
            "    \"uuid\" : \"%s\"," % uuid().lower(),
            "    \"path\" : \"\\/Applications\\/%s.app\\/Contents\\/MacOS\\/%s\"," % (app, app),
            "    \"name\" : \"%s\"," % app,
            "    \"CFBundleVersion\" : \"%d\"" % R.randrange(9999),
            "  },",
            "  {",
            "    \"source\" : \"P\",",
            "    \"arch\" : \"arm64e\",",
            "    \"base\" : %d," % R.randrange(10 ** 9, 10 ** 10),
            "    \"size\" : %d," % R.randrange(10 ** 5, 10 ** 8),
            "    \"uuid\" : \"%s\"," % uuid().lower(),
            "    \"path\" : \"\\/System\\/Library\\/PrivateFrameworks\\/%s.framework\\/Versions\\/A\\/%s\"," % ((pick(["AuthKit", "AppSSOCore", "KeychainCircle", "PasswordManagerUI"]),) * 2),
            "    \"name\" : \"%s\"" % pick(["AuthKit", "AppSSOCore", "KeychainCircle"]),
            "  }",
            "],",
            "  \"sharedCache\" : {",
            "  \"base\" : %d," % R.randrange(10 ** 9, 10 ** 10),
            "  \"size\" : %d," % R.randrange(10 ** 9, 10 ** 10),
            "  \"uuid\" : \"%s\"" % uuid().lower(),
            "},",
            "  \"vmSummary\" : \"ReadOnly portion of Libraries: Total=1.1G resident=0K(0%) swapped_out_or_unallocated=1.1G(100%)\\nWritable regions: Total=1.5G written=0K(0%) resident=0K(0%) swapped_out=0K(0%) unallocated=1.5G(100%)\",",
            "  \"legacyInfo\" : {",
            "  \"threadTriggered\" : {",
            "    \"queue\" : \"com.apple.main-thread\"",
            "  }",
            "},",
            "  \"logWritingSignature\" : \"%s\"," % hexs(40),
            "  \"trialInfo\" : {",
            "  \"rollouts\" : [",
            "    {",
            "      \"rolloutId\" : \"%s\"," % hexs(24),
            "      \"factorPackIds\" : {",
            "        \"SIRI_TEXT_TO_SPEECH\" : \"%s\"" % hexs(24),
            "      },",
            "      \"deploymentId\" : %d" % R.randrange(10 ** 8),
            "    }",
            "  ],",
            "  \"experiments\" : [",
            "\n  ]",
            "}",
            "}",
            "",
        ])
    return "\n".join(out).split("\n")


CLASSES = {"log-show": log_show, "system-log": system_log, "install-log": install_log,
           "defaults-read": defaults_read, "plutil-p": plutil, "launchctl-print": launchctl_print,
           "homebrew-verbose": homebrew, "log-show-ndjson": log_show_ndjson,
           "log-show-syslog": log_show_syslog, "wifi-log": wifi_log, "journalctl": journalctl,
           "dscl-read": dscl_read, "brew-info": brew_info, "ioreg-l": ioreg, "codesign-dvvv": codesign,
           "xcodebuild": xcodebuild, "crash-report": crash_report}


def main():
    folder = sys.argv[1]
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else 11
    os.makedirs(folder, exist_ok=True)
    for name, make in CLASSES.items():
        R.seed("%d-%s" % (seed, name))
        # The unified log's ndjson lines are long: fewer of them keep the file near the others' size.
        lines = 1000 if name == "log-show-ndjson" else 3000
        with open(os.path.join(folder, name + ".txt"), "w", encoding="utf-8") as out:
            out.write("\n".join(make(lines)[:lines]) + "\n")


if __name__ == "__main__":
    main()
