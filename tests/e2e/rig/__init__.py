"""End-to-end rig: drives the real Brisquel binary against a local stand-in for the maker's host."""
