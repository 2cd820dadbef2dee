#!/bin/sh
# Fixture uninstall script that runs until it is ended: says it has started, with its process
# id, in /var/script-started (the line whole once its end is there), then waits.
echo "$$" > /var/script-started
exec sleep 100000
