// Debug facade and multi-core connections.



// Hardware-in-the-loop channels.



// Project and build.

