#!/bin/sh
# Demo uninstall script: removes the Transmission application bundle and says so.
rm -rf "/Applications/Transmission.app" || exit 1
echo "Removed /Applications/Transmission.app"
