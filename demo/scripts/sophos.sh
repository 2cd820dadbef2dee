#!/bin/sh
# Demo uninstall script: removes the Sophos Anti-Virus application bundle and says so.
rm -rf "/Applications/Sophos Anti-Virus.app" || exit 1
echo "Removed /Applications/Sophos Anti-Virus.app"
