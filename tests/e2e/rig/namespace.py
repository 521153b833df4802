"""A private mount and network namespace in which the maker's host names resolve to this machine.

The harness re-executes itself under `unshare` once, before any test runs. Run by root, that is a
mount and a network namespace; run by anyone else, they come with a user namespace in which that
user is root (mapped onto their own id), which gives the rights below within the namespaces only.
Inside, it brings up
loopback, gives a veth end the address 192.0.2.1/32 (a documentation range: nothing is ever sent
there, but getaddrinfo with AI_ADDRCONFIG only resolves names when some non-loopback address
exists), and bind-mounts a hosts file and a CA bundle over the system ones. The mounts vanish
with the namespace, so the machine itself is never changed.
"""

import os
import subprocess
import sys
from pathlib import Path

from .certs import HOST_NAMES, make_certificates

MARKER = "BRISQUEL_E2E_NAMESPACE"
SYSTEM_BUNDLE = Path("/etc/ssl/certs/ca-certificates.crt")
HOSTS = Path("/etc/hosts")


def in_namespace():
    return os.environ.get(MARKER) == "1"


def real_root():
    """Whether the rig runs as the machine's root, rather than as the root of a user namespace
    that maps only the user who started it (who cannot become any other user id)."""
    if os.geteuid() != 0:
        return False
    return Path("/proc/self/uid_map").read_text().split() == ["0", "0", "4294967295"]


def reexec_in_namespace():
    """Replaces the current process by the same command inside a fresh namespace."""
    if in_namespace():
        return
    os.environ[MARKER] = "1"
    argv = [sys.executable, *sys.orig_argv[1:]]
    command = ["/usr/bin/unshare", "--mount", "--net", "--propagation", "private"]
    if os.geteuid() != 0:
        command.insert(1, "--map-root-user")
        tried = subprocess.run([*command, "true"], stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if tried.returncode != 0:
            raise SystemExit("the end-to-end tests run in a private user, mount and network namespace, "
                             "and this user may not make one (are unprivileged user namespaces off?): "
                             + tried.stderr.strip())
    os.execv(command[0], [*command, "--", *argv])


def _run(*cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=30)


def _bind(source: Path, target: Path):
    _run("mount", "--bind", str(source), str(target))


class TestHost:
    """What the namespace set-up made: the CA and server certificate, and the rig's work folder."""

    def __init__(self, ca, cert, key, directory):
        self.ca = ca
        self.cert = cert
        self.key = key
        self.directory = directory


def set_up(directory: Path) -> TestHost:
    """Configures the namespace. Must run inside it (see reexec_in_namespace)."""
    if not in_namespace():
        raise RuntimeError("set_up must run inside the private namespace")
    _run("ip", "link", "set", "lo", "up")
    _run("ip", "link", "add", "brq0", "type", "veth", "peer", "name", "brq1")
    _run("ip", "addr", "add", "192.0.2.1/32", "dev", "brq0")
    _run("ip", "link", "set", "brq0", "up")
    _run("ip", "link", "set", "brq1", "up")

    ca, cert, key = make_certificates(directory / "tls")
    hosts = directory / "hosts"
    hosts.write_text("127.0.0.1 localhost\n::1 localhost ip6-localhost\n" +
                     "".join(f"127.0.0.1 {name}\n" for name in HOST_NAMES))
    bundle = directory / "ca-certificates.crt"
    system = SYSTEM_BUNDLE.read_bytes() if SYSTEM_BUNDLE.exists() else b""
    bundle.write_bytes(system + b"\n" + ca.read_bytes())
    for path in (hosts, bundle):
        path.chmod(0o644)
    _bind(hosts, HOSTS)
    _bind(bundle, SYSTEM_BUNDLE)
    return TestHost(ca, cert, key, directory)
