"""A throw-away certificate authority and one server certificate for the test host names."""

import subprocess
from pathlib import Path

HOST_NAMES = ("www.varnolux.com", "varnolux.com", "other.varnolux.com")


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)


def make_certificates(directory: Path):
    """Creates ca.pem (the test CA) and server.pem/server.key (leaf with SANs for HOST_NAMES).

    Returns (ca_path, cert_path, key_path).
    """
    directory.mkdir(parents=True, exist_ok=True)
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
             "-subj", "/CN=Brisquel test CA", "-keyout", "ca.key", "-out", "ca.pem",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=directory)
    _openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", f"/CN={HOST_NAMES[0]}",
             "-keyout", "server.key", "-out", "server.csr", cwd=directory)
    san = ",".join(f"DNS:{name}" for name in HOST_NAMES) + ",IP:127.0.0.1"
    (directory / "server.ext").write_text(
        "basicConstraints=CA:FALSE\n"
        "keyUsage=critical,digitalSignature,keyEncipherment\n"
        "extendedKeyUsage=serverAuth\n"
        f"subjectAltName={san}\n")
    _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.pem",
             cwd=directory)
    return directory / "ca.pem", directory / "server.pem", directory / "server.key"
