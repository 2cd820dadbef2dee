#!/bin/sh
# Demo uninstall script: removes the VirusBarrier X6 application bundle and says so.
rm -rf "/Applications/VirusBarrier X6.app" || exit 1
echo "Removed /Applications/VirusBarrier X6.app"
