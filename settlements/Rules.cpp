// Widget-free settlement rules.
