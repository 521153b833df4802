#!/usr/bin/python3
"""Runs end-to-end test files with pytest inside a private mount and network namespace.

Usage (as root): /usr/bin/python3 tests/e2e/run.py [pytest arguments...] test_file.py...
BRISQUEL_BINARY names the program (CTest sets it).
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from rig import namespace  # noqa: E402

if __name__ == "__main__":
    namespace.reexec_in_namespace()
    import pytest  # noqa: E402 - imported only inside the namespace
    sys.exit(pytest.main(["-p", "no:cacheprovider", "-rfE", *sys.argv[1:]]))
