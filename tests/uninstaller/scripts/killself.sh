#!/bin/sh
# Fixture uninstall script that ends itself by a signal.
kill -KILL $$
