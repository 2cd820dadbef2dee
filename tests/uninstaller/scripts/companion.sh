#!/bin/sh
# Fixture companion.
