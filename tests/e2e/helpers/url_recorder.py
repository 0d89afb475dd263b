#!/usr/bin/env python3
"""Stands in for the desktop's default web browser: appends its arguments, as one JSON line, to $QIRANO_E2E_URL_LOG."""
import json
import os
import sys

with open(os.environ["QIRANO_E2E_URL_LOG"], "a", encoding="utf-8") as log:
    log.write(json.dumps(sys.argv[1:]) + "\n")
