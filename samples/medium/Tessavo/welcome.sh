#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Stands in for the installer on the sample medium: shows that the launcher started it, and where.
echo "Tessavo installation medium: the launcher started $(basename "$0") in $(pwd)"
: > launched
