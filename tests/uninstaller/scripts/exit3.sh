#!/bin/sh
# Fixture uninstall script that fails.
exit 3
