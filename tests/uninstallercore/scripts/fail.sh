#!/bin/sh
# Fixture uninstall script that fails.
echo "ran $(basename "$0")" >> /var/uninstall-runs
exit 3
