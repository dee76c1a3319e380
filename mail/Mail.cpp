// Mail settings, message and send.
